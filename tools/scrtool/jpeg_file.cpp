// JPEG input through libjpeg, read as it is needed and decoded a row at a time. libjpeg's
// errors end in a longjmp back to decode_into, so only plain data lives in the frames between.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "tools/scrtool/exif_orientation.h"
#include "tools/scrtool/png_file.h"

namespace scrtool {
namespace {

// What libjpeg may allocate for one image: only a JPEG of several scans (progressive ones)
// needs much, a buffer of every coefficient of the whole image (3 bytes a pixel in the usual
// 4:2:0, so up to some 8,500 pixels square). Beside the few megabytes scrtool holds while it
// decodes, it keeps the whole run under 256 MB.
constexpr long memory_budget_bytes = 224L << 20;
// Far more scans than any encoder writes (about ten), and few enough that a file of empty
// scans cannot keep the decoder busy for long.
constexpr int largest_scan_count = 100;
constexpr std::size_t exif_segment_bytes = 65533;  // the most an APP1 segment holds

enum class Outcome {
  done,
  failed,
  cut_short,
  too_large,
  too_many_scans,
  over_budget,
  cmyk,
  refused
};

// Plain data that libjpeg's callbacks reach through client_data. The decompressor lives here
// too, not in decode_into's frame, which a longjmp would leave it indeterminate in.
struct Reader {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  ByteSource* bytes;
  bool hit_end;
  Outcome outcome;
  char message[JMSG_LENGTH_MAX];
  unsigned char exif[exif_segment_bytes];
  std::size_t exif_size;
};

constexpr JOCTET end_of_image[2] = {0xFF, JPEG_EOI};

Reader& reader_of(j_common_ptr info) {
  return *static_cast<Reader*>(info->client_data);
}
Reader& reader_of(j_decompress_ptr info) {
  return reader_of(reinterpret_cast<j_common_ptr>(info));
}

[[noreturn]] void stop(Reader& reader, Outcome outcome) {
  reader.outcome = outcome;
  std::longjmp(reader.jump, 1);
}

[[noreturn]] void on_error(j_common_ptr info) {
  Reader& reader = reader_of(info);
  info->err->format_message(info, reader.message);
  const int code = info->err->msg_code;
  if (reader.hit_end) stop(reader, Outcome::cut_short);
  stop(reader, code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY ? Outcome::over_budget
                                                                           : Outcome::failed);
}

// Warnings pass (a restart marker out of place, say), but not the image data running out
// before the image does, whether the file ends there or goes on with its end marker.
void on_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) {
    stop(reader_of(info), Outcome::cut_short);
  }
}

void on_progress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > largest_scan_count) {
    stop(reader_of(info), Outcome::too_many_scans);
  }
}

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

// The next bytes of the file. At its end, once, an end-of-image marker, as libjpeg's own
// sources give, so that a file lacking only that marker still reads; any need of more is
// the file cut short.
boolean fill_input_buffer(j_decompress_ptr info) {
  Reader& reader = reader_of(info);
  const std::string_view chunk = reader.bytes->next_chunk();
  if (!chunk.empty()) {
    info->src->next_input_byte = reinterpret_cast<const JOCTET*>(chunk.data());
    info->src->bytes_in_buffer = chunk.size();
    return TRUE;
  }
  if (!reader.bytes->error().empty()) {
    std::snprintf(reader.message, sizeof reader.message, "%s", reader.bytes->error().c_str());
    stop(reader, Outcome::failed);
  }
  if (reader.hit_end) stop(reader, Outcome::cut_short);
  reader.hit_end = true;
  info->src->next_input_byte = end_of_image;
  info->src->bytes_in_buffer = sizeof end_of_image;
  return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto left = static_cast<std::size_t>(count);
  while (left > info->src->bytes_in_buffer) {
    left -= info->src->bytes_in_buffer;
    fill_input_buffer(info);
  }
  info->src->next_input_byte += left;
  info->src->bytes_in_buffer -= left;
}

// Copies count bytes of the segment being read to out (or passes over them, out null).
void take_bytes(j_decompress_ptr info, unsigned char* out, std::size_t count) {
  while (count > 0) {
    if (info->src->bytes_in_buffer == 0) fill_input_buffer(info);
    const std::size_t n = std::min(count, info->src->bytes_in_buffer);
    if (out != nullptr) {
      std::memcpy(out, info->src->next_input_byte, n);
      out += n;
    }
    info->src->next_input_byte += n;
    info->src->bytes_in_buffer -= n;
    count -= n;
  }
}

// Keeps the first APP1 segment that holds EXIF data and passes over every other one, so that
// a file of many segments costs no memory.
boolean read_app1(j_decompress_ptr info) {
  Reader& reader = reader_of(info);
  unsigned char length_bytes[2];
  take_bytes(info, length_bytes, 2);
  const std::size_t length = (length_bytes[0] << 8 | length_bytes[1]);
  if (length < 2) return TRUE;
  const std::size_t size = length - 2;
  const bool keep = reader.exif_size == 0;
  take_bytes(info, keep ? reader.exif : nullptr, size);
  if (keep && size >= 6 && std::memcmp(reader.exif, "Exif\0\0", 6) == 0) reader.exif_size = size;
  return TRUE;
}

int shrink_of(int asked) {
  return asked == 2 || asked == 4 || asked == 8 ? asked : 1;
}

// refusal: where the sink's refusal of the image goes.
Outcome decode_into(Reader& reader, ImageSink& sink, ImageHeader& header, std::string& refusal) {
  jpeg_decompress_struct& info = reader.info;
  info.err = jpeg_std_error(&reader.errors);
  reader.errors.error_exit = on_error;
  reader.errors.emit_message = on_message;
  if (setjmp(reader.jump)) {
    jpeg_destroy_decompress(&info);
    return reader.outcome;
  }
  jpeg_create_decompress(&info);
  info.client_data = &reader;
  info.mem->max_memory_to_use = memory_budget_bytes;
  reader.source = {
      nullptr,    0, init_source, fill_input_buffer, skip_input_data, jpeg_resync_to_restart,
      term_source};
  info.src = &reader.source;
  reader.progress = {on_progress, 0, 0, 0, 0};
  info.progress = &reader.progress;
  jpeg_set_marker_processor(&info, JPEG_APP0 + 1, read_app1);
  jpeg_read_header(&info, TRUE);
  header.width = static_cast<int>(info.image_width);  // at most 65,535 in a JPEG
  header.height = static_cast<int>(info.image_height);
  if (info.image_width > largest_image_side || info.image_height > largest_image_side) {
    jpeg_destroy_decompress(&info);
    return Outcome::too_large;
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return Outcome::cmyk;
  }
  header.orientation = exif_orientation(reader.exif, reader.exif_size);
  // libjpeg shrinks by 2, 4 or 8 within its inverse DCT, far cheaper than decoding it all.
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(shrink_of(sink.shrink_for(header)));
  info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  const auto width = static_cast<int>(info.output_width);
  refusal = sink.begin(header, width, static_cast<int>(info.output_height));
  if (!refusal.empty()) {
    jpeg_destroy_decompress(&info);
    return Outcome::refused;
  }
  jpeg_start_decompress(&info);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    if (jpeg_read_scanlines(&info, row, 1) != 1) break;
    sink.add({y, 0, 1, width, 3, row[0], nullptr});
  }
  // The rest of the file (at best its end marker) is not needed.
  jpeg_destroy_decompress(&info);
  return Outcome::done;
}

}  // namespace

std::string decode_jpeg(ByteSource& source, ImageSink& sink) {
  // The reader holds a whole EXIF segment: on the heap, not the stack.
  auto reader = std::make_unique<Reader>();  // value-initialised: all zero
  reader->bytes = &source;
  ImageHeader header;
  std::string refusal;
  const Outcome outcome = decode_into(*reader, sink, header, refusal);
  const std::string& name = source.name();
  switch (outcome) {
    case Outcome::done:
      sink.end(header);
      return "";
    case Outcome::failed:
      return "cannot read " + name + ": " + reader->message;
    case Outcome::cut_short:
      return cut_short_message(name);
    case Outcome::too_large:
      return too_large_message(name, static_cast<unsigned long>(header.width),
                               static_cast<unsigned long>(header.height));
    case Outcome::too_many_scans:
      return "cannot read " + name + ": it has more than " + std::to_string(largest_scan_count) +
             " scans, which no encoder writes";
    case Outcome::over_budget:
      return "cannot read " + name + ": a JPEG of " + std::to_string(header.width) + " x " +
             std::to_string(header.height) +
             " pixels stored in several scans (progressive) needs more than " +
             std::to_string(memory_budget_bytes >> 20) +
             " MB to decode; save it as a baseline JPEG or as a PNG";
    case Outcome::refused:
      return refusal;
    case Outcome::cmyk:
      return "cannot read " + name +
             ": it is a CMYK JPEG (made for print); convert it to RGB first, for instance with "
             "\"convert " +
             name + " -colorspace sRGB picture.png\"";
  }
  return "cannot read " + name;
}

}  // namespace scrtool

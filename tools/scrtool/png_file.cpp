// PNG input and output through libpng. Input is read a row at a time (a pass's row, for an
// interlaced file) and handed on, so that no image is ever held whole. libpng's errors end
// in a longjmp back to the function that set it, so only plain data lives in the frames
// between; what outlives an error is in the caller's frame.
#include "tools/scrtool/png_file.h"

#include "png/png_writer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "tools/scrtool/colour.h"
#include "tools/scrtool/input_file.h"

namespace scrtool {
namespace {

// Ancillary chunks that may be long or many, and of which nothing is needed but scrtool's own
// palette record: each passes through on_chunk and is dropped, so none piles up in memory.
constexpr png_byte dropped_chunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
constexpr int dropped_chunk_count = 6;
constexpr png_alloc_size_t largest_chunk_bytes = 1 << 20;
// A gAMA this close to sRGB's 1/2.2 (in units of 1/100000) is sRGB, as libpng takes it.
constexpr png_fixed_point srgb_gamma = 45455, srgb_gamma_slack = 2273;

// Plain data that libpng's callbacks reach.
struct PngReader {
  ByteSource* bytes;
  bool cut_short;  // the file ended before libpng had what it asked for
  bool rows_done;
  bool has_record;
  PaletteRecord record;
  char message[160];
};

void read_bytes(png_structp png, png_bytep out, std::size_t count) {
  auto& reader = *static_cast<PngReader*>(png_get_io_ptr(png));
  if (reader.bytes->read(out, count) == count) return;
  reader.cut_short = reader.bytes->error().empty();
  png_error(png, reader.cut_short ? "cut short" : reader.bytes->error().c_str());
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto& reader = *static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(reader.message, sizeof reader.message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

int on_chunk(png_structp png, png_unknown_chunkp chunk) {
  auto& reader = *static_cast<PngReader*>(png_get_user_chunk_ptr(png));
  if (std::memcmp(chunk->name, "tEXt", 4) == 0 && !reader.has_record) {
    const std::string_view data(reinterpret_cast<const char*>(chunk->data), chunk->size);
    const std::size_t end_of_keyword = data.find('\0');
    if (end_of_keyword != std::string_view::npos &&
        data.substr(0, end_of_keyword) == palette_record_keyword) {
      if (const auto record = parse_palette_record(data.substr(end_of_keyword + 1))) {
        reader.has_record = true;
        reader.record = *record;
      }
    }
  }
  return 1;  // handled: nothing is kept
}

// Whether the file's samples are sRGB-encoded: so marked, or with no gamma given at all.
bool srgb_encoded(png_structp png, png_infop info) {
  int intent = 0;
  if (png_get_sRGB(png, info, &intent)) return true;
  png_fixed_point gamma = 0;
  if (!png_get_gAMA_fixed(png, info, &gamma)) return true;
  return gamma >= srgb_gamma - srgb_gamma_slack && gamma <= srgb_gamma + srgb_gamma_slack;
}

// What outlives a longjmp of libpng, in decode_png's frame.
struct PngDecode {
  PngReader reader{};
  png_structp png = nullptr;
  png_infop info = nullptr;
  ImageHeader header;
  std::vector<std::uint8_t> row, rgba;
  std::string refusal;  // the sink's, or the size's
  // A palette image's entries and their opacities, which its indices are coloured by; the
  // header holds them too when the image is indexed in its own palette.
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> palette_alpha;
  int largest_index = 0;  // of the palette indices met in the rows
};

// Takes a palette image's palette; into the header too when the image is indexed in it, so
// that the sink gets the indices as well as the colours.
void take_palette(PngDecode& d, bool indexed) {
  png_colorp entries = nullptr;
  int count = 0;
  png_get_PLTE(d.png, d.info, &entries, &count);
  for (int i = 0; i < count; ++i) {
    d.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
  }
  d.palette_alpha.assign(d.palette.size(), 255);
  png_bytep alpha = nullptr;
  int alpha_count = 0;
  if (png_get_tRNS(d.png, d.info, &alpha, &alpha_count, nullptr) && alpha != nullptr) {
    for (int i = 0; i < alpha_count && i < count; ++i) d.palette_alpha[i] = alpha[i];
  }
  if (indexed) {
    d.header.palette = d.palette;
    d.header.palette_alpha = d.palette_alpha;
  }
}

// Colours of a row of palette indices into d.rgba; an index past the palette shows black (and
// the file is refused once its rows are read).
int colour_indices(PngDecode& d, int count) {
  const bool translucent =
      std::any_of(d.palette_alpha.begin(), d.palette_alpha.end(), [](int a) { return a < 255; });
  const int channels = translucent ? 4 : 3;
  std::uint8_t* out = d.rgba.data();
  for (int i = 0; i < count; ++i) {
    const std::size_t index = d.row[i];
    d.largest_index = std::max<int>(d.largest_index, d.row[i]);
    const bool known = index < d.palette.size();
    const Rgb rgb = known ? d.palette[index] : Rgb{0, 0, 0};
    out = std::copy(rgb.begin(), rgb.end(), out);
    if (translucent) *out++ = known ? d.palette_alpha[index] : 255;
  }
  return channels;
}

// Why a palette image whose rows are read is broken: a pixel indexes an entry its palette
// does not have, which has no colour. "" when none does.
std::string index_past_palette(const PngDecode& d) {
  const int count = static_cast<int>(d.palette.size());
  const int largest = d.largest_index;
  if (largest < count) return "";
  return "cannot read " + d.reader.bytes->name() + ": a pixel is of palette entry " +
         std::to_string(largest) + ", and its palette has only " + std::to_string(count) +
         " entries; the file is broken";
}

// The rows of every pass (one pass unless interlaced) to the sink.
void read_rows(PngDecode& d, ImageSink& sink, bool palette_image, bool indexed, int channels) {
  const int width = d.header.width, height = d.header.height;
  const bool interlaced = png_get_interlace_type(d.png, d.info) == PNG_INTERLACE_ADAM7;
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const int rows = interlaced ? static_cast<int>(PNG_PASS_ROWS(height, pass)) : height;
    const int count = interlaced ? static_cast<int>(PNG_PASS_COLS(width, pass)) : width;
    if (rows == 0 || count == 0) continue;  // libpng passes over an empty pass too
    for (int r = 0; r < rows; ++r) {
      png_read_row(d.png, d.row.data(), nullptr);
      PixelRun run;
      run.y = interlaced ? static_cast<int>(PNG_ROW_FROM_PASS_ROW(r, pass)) : r;
      run.x0 = interlaced ? static_cast<int>(PNG_PASS_START_COL(pass)) : 0;
      run.step = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
      run.count = count;
      run.channels = palette_image ? colour_indices(d, count) : channels;
      run.samples = palette_image ? d.rgba.data() : d.row.data();
      run.indices = indexed ? d.row.data() : nullptr;
      sink.add(run);
    }
  }
}

// Reads the image into the sink; false with d.reader.message or d.refusal set when it cannot.
bool run_png(PngDecode* d, ImageSink* sink) {
  png_structp png = d->png;
  png_infop info = d->info;
  // After the last row, an error in what follows (a broken chunk, a missing end) costs
  // nothing but a palette record that may stand there.
  if (setjmp(png_jmpbuf(png))) return d->reader.rows_done;
  png_read_info(png, info);
  d->header.is_png = true;
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > largest_image_side || height > largest_image_side) {
    d->refusal = too_large_message(d->reader.bytes->name(), width, height);
    return false;
  }
  d->header.width = static_cast<int>(width);
  d->header.height = static_cast<int>(height);
  // A palette image's indices are read as they stand and coloured here, whatever its gamma:
  // libpng's expansion would show an index past the palette black, unseen. Its entries are
  // taken as sRGB, as the samples of other images are (the gamma set for them overrides a
  // gAMA chunk); only an sRGB one is indexed in its own palette.
  const bool palette_image = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  const bool indexed = palette_image && srgb_encoded(png, info);
  if (palette_image) {
    take_palette(*d, indexed);
    png_set_packing(png);  // one byte an index
  } else {
    png_set_expand(png);  // low-bit grey to 8 bits, tRNS to an alpha channel
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_gamma(png, PNG_DEFAULT_sRGB, PNG_DEFAULT_sRGB);
  }
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  d->row.resize(png_get_rowbytes(png, info));
  d->rgba.resize(static_cast<std::size_t>(width) * 4);
  if (d->reader.has_record) d->header.record = d->reader.record;
  d->refusal = sink->begin(d->header, d->header.width, d->header.height);
  if (!d->refusal.empty()) return false;
  read_rows(*d, *sink, palette_image, indexed, channels);
  if (palette_image) {
    d->refusal = index_past_palette(*d);
    if (!d->refusal.empty()) return false;
  }
  d->reader.rows_done = true;
  // With info given, libpng reads what follows the pixels (the text chunks) too.
  png_read_end(png, info);
  return true;
}

}  // namespace

std::string cut_short_message(const std::string& name) {
  return "cannot read " + name +
         ": the file is cut short (its image data ends before the image does)";
}

std::string too_large_message(const std::string& name, unsigned long width, unsigned long height) {
  return name + " is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels; the largest side accepted is " + std::to_string(largest_image_side);
}

Point seen_position(int orientation, int width, int height, int x, int y) {
  switch (orientation) {
    case 2:
      return {width - 1 - x, y};
    case 3:
      return {width - 1 - x, height - 1 - y};
    case 4:
      return {x, height - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {height - 1 - y, x};
    case 7:
      return {height - 1 - y, width - 1 - x};
    case 8:
      return {y, width - 1 - x};
    default:
      return {x, y};
  }
}

std::string palette_record_text(const PaletteRecord& record) {
  std::string text;
  for (const std::uint8_t colour : record) {
    if (!text.empty()) text += ' ';
    text += std::to_string(colour);
  }
  return text;
}

std::optional<PaletteRecord> parse_palette_record(std::string_view text) {
  PaletteRecord record{};
  std::size_t at = 0;
  for (std::size_t a = 0; a < record.size(); ++a) {
    if (a > 0 && (at >= text.size() || text[at++] != ' ')) return std::nullopt;
    int value = 0, digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
      value = value * 10 + (text[at++] - '0');
      ++digits;
    }
    if (digits == 0 || value > 63) return std::nullopt;
    record[a] = static_cast<std::uint8_t>(value);
  }
  if (at != text.size()) return std::nullopt;
  return record;
}

std::string decode_png(ByteSource& source, ImageSink& sink) {
  PngDecode d;
  d.reader.bytes = &source;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.reader, on_error, on_warning);
  if (d.png != nullptr) d.info = png_create_info_struct(d.png);
  if (d.info == nullptr) {
    png_destroy_read_struct(&d.png, nullptr, nullptr);
    return "cannot read " + source.name() + ": out of memory";
  }
  png_set_read_fn(d.png, &d.reader, read_bytes);
  // Sizes are checked here, with a message of scrtool's own, not by libpng's limits.
  png_set_user_limits(d.png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(d.png, largest_chunk_bytes);
  png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, dropped_chunks, dropped_chunk_count);
  png_set_read_user_chunk_fn(d.png, &d.reader, on_chunk);
  const bool done = run_png(&d, &sink);
  png_destroy_read_struct(&d.png, &d.info, nullptr);
  if (!done) {
    if (!d.refusal.empty()) return d.refusal;
    if (d.reader.cut_short) return cut_short_message(source.name());
    return "cannot read " + source.name() + ": " + d.reader.message;
  }
  d.header.record.reset();
  if (d.reader.has_record) d.header.record = d.reader.record;
  sink.end(d.header);
  return "";
}

std::string decode_image(ByteSource& source, ImageSink& sink) {
  const std::string format = known_format(source.peek(16));
  if (!source.error().empty()) return "cannot read " + source.name() + ": " + source.error();
  if (format == "a PNG image") return decode_png(source, sink);
  if (format == "a JPEG image") return decode_jpeg(source, sink);
  return "cannot read " + source.name() + ": " +
         (format.empty() ? "it is" : "it is " + format + ",") + " not a PNG or JPEG image";
}

std::string read_image(const std::filesystem::path& path, ImageSink& sink) {
  InputFile input;
  if (std::string error = open_input(path, input); !error.empty()) return error;
  ByteSource source(input.fd.get(), shown_name(path));
  return decode_image(source, sink);
}

namespace {

// Collects a whole image as it is seen, alpha laid over black in linear light.
class WholeImage : public ImageSink {
 public:
  WholeImage(RgbImage& image, std::string name) : image_(image), name_(std::move(name)) {}
  std::string begin(const ImageHeader& header, int width, int height) override {
    if (static_cast<std::size_t>(width) * height > largest_whole_pixels) {
      return "cannot read " + name_ + ": its " + std::to_string(width) + " x " +
             std::to_string(height) + " pixels are too many to hold whole";
    }
    orientation_ = header.orientation;
    width_ = width;
    height_ = height;
    const bool sideways = seen_sideways(orientation_);
    image_ = {sideways ? height : width, sideways ? width : height, {}};
    image_.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    return "";
  }
  void add(const PixelRun& run) override {
    for (int i = 0; i < run.count; ++i) {
      const std::uint8_t* p = run.samples + static_cast<std::size_t>(i) * run.channels;
      const Point at = seen_position(orientation_, width_, height_, run.x0 + i * run.step, run.y);
      std::uint8_t* out = &image_.rgb[(static_cast<std::size_t>(at.y) * image_.width + at.x) * 3];
      for (int c = 0; c < 3; ++c) {
        out[c] = run.channels == 4 && p[3] < 255
                     ? linear_to_srgb(srgb_to_linear(p[c]) * static_cast<float>(p[3]) / 255)
                     : p[c];
      }
    }
  }

 private:
  RgbImage& image_;
  std::string name_;
  int orientation_ = 1, width_ = 0, height_ = 0;
};

}  // namespace

ReadImage read_image(const std::filesystem::path& path) {
  ReadImage result;
  WholeImage sink(result.image, shown_name(path));
  result.error = read_image(path, sink);
  if (!result.error.empty()) result.image = {};
  return result;
}

std::string png_bytes(const RgbImage& rgb, std::string& error) {
  const std::vector<std::uint8_t> file = png::rgb_file(rgb.width, rgb.height, rgb.rgb, error);
  return std::string(file.begin(), file.end());
}

std::string indexed_png_bytes(const ScrPicture& picture, std::string& error) {
  std::array<png::PaletteColour, 16> colours;
  for (int a = 0; a < 16; ++a) {
    const Rgb& rgb = display_colours().rgb[picture.palette[a]];
    colours[a] = {rgb[0], rgb[1], rgb[2]};
  }
  const std::string record_text = palette_record_text(picture.palette);
  const png::TextChunk record{palette_record_keyword, record_text};
  const std::vector<std::uint8_t> file = png::indexed_file(
      screen_width, screen_height, picture.attributes, colours, {&record, 1}, error);
  return std::string(file.begin(), file.end());
}

}  // namespace scrtool

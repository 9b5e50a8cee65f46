/*
 * Makes the images that scrtool's tests feed to the tool, runs the tool, and decodes what comes
 * out. Images start as plain RGB samples or index lists and are encoded into strings. The PNG
 * variants only pack their rows differently and share one libpng writer. Errors inside libjpeg or
 * that writer end the test program, while a PNG that read_indexed_png cannot decode throws. The
 * last step, shown, goes from a .scr file to linear light through Picture and not through
 * scrtool's own reader.
 */
#include "tests/support/scrtool_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <stdexcept>

namespace fourplane_test {

std::string scrtool_binary() {
  return SCRTOOL_BINARY;
}

RunResult scrtool(const Workdir& dir, const std::vector<std::string>& args, int seconds) {
  // timeout takes the limit first, then the command with its arguments. GNU timeout exits with 124
  // when the limit passes, which tells a hang from the tool's own failures.
  std::vector<std::string> all = {std::to_string(seconds), SCRTOOL_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  return run_binary("/usr/bin/timeout", dir, all);
}

scrtool::RgbImage solid(int w, int h, std::array<std::uint8_t, 3> rgb) {
  scrtool::RgbImage image{w, h, {}};
  image.rgb.reserve(static_cast<std::size_t>(w) * h * 3);
  for (int i = 0; i < w * h; ++i) image.rgb.insert(image.rgb.end(), rgb.begin(), rgb.end());
  return image;
}

// Paints the half-open rectangle from x0, y0 up to but not including x1, y1: 0, 0, 2, 1 colours
// two pixels. Nothing is clipped, so the caller keeps the rectangle inside the image. An empty or
// reversed range paints nothing.
void fill(scrtool::RgbImage& image, int x0, int y0, int x1, int y1,
          std::array<std::uint8_t, 3> rgb) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::copy(rgb.begin(), rgb.end(),
                &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3]);
    }
  }
}

// Splits 0xRRGGBB into its bytes: 0xFF8000 becomes 255, 128, 0. Bits above the lowest 24 are
// dropped.
std::array<std::uint8_t, 3> hex(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}

std::string png_of(const scrtool::RgbImage& image) {
  std::string error;
  const std::string bytes = scrtool::png_bytes(image, error);
  // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. After a
  // failure the test goes on with an empty string.
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

std::string jpeg_bytes(const scrtool::RgbImage& image, const JpegOptions& options) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // Must be in place before jpeg_create_compress, which may already report an error through it.
  info.err = jpeg_std_error(&errors);  // the encoder's errors end the test program
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one itself and grows it as needed. It keeps these two
  // addresses and stores the final buffer and size there when compression finishes.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = options.cmyk ? 4 : 3;
  info.in_color_space = options.cmyk ? JCS_CMYK : JCS_RGB;
  // Chooses the file's colour space from in_color_space, so the input fields come before it.
  // Quality and progression come after it, as it would reset them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(&info);
  // Declared outside the block below because info keeps a bare pointer into it until compression
  // has finished.
  std::vector<jpeg_scan_info> scans;
  if (options.scan_per_coefficient) {
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});  // every DC coefficient
    for (int component = 0; component < 3; ++component) {
      // A progressive scan of AC coefficients may hold only one component, and here it holds one
      // coefficient too, from k to k. The script names components 0 to 2 alone, so it goes with
      // RGB input and not with cmyk.
      for (int k = 1; k < 64; ++k) scans.push_back({1, {component, 0, 0, 0}, k, k, 0, 0});
    }
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  // Extra markers are accepted only between jpeg_start_compress and the first scanline. A
  // segment's length field is 16 bits and counts itself, so the payload can be at most 65,533
  // bytes.
  if (!options.app1.empty()) {
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(options.app1.data()),
                      static_cast<unsigned>(options.app1.size()));
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * info.input_components);
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* rgb =
        &image.rgb[static_cast<std::size_t>(info.next_scanline) * image.width * 3];
    // With cmyk, an RGB pixel 200, 10, 0 is written as 200, 10, 0, 255. Without it the three
    // samples pass unchanged.
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < info.input_components; ++c) {
        // Inverted CMYK, as Adobe's encoders write it: 255 is no ink.
        row[static_cast<std::size_t>(x) * info.input_components + c] =
            options.cmyk ? (c < 3 ? rgb[x * 3 + c] : 255) : rgb[x * 3 + c];
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Writes out the last data and sets buffer and size, so the bytes can be copied only after this.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  // jpeg_destroy_compress leaves the memory destination's buffer to the caller, who releases it
  // with free.
  std::free(buffer);
  return bytes;
}

std::string jpeg_bytes(const scrtool::RgbImage& image, int quality) {
  JpegOptions options;
  options.quality = quality;
  return jpeg_bytes(image, options);
}

namespace {

// libpng hands over the encoded file piece by piece; the pointer set by png_set_write_fn is the
// string being built.
void append_bytes(png_structp png, png_bytep data, std::size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}
void flush_nothing(png_structp) {}

// Writes a PNG through libpng's own interface; rows: one per row of the image, packed as
// the colour type and depth say. libpng's errors end the test program (abort).
// transparent: an RGB image's one colour (0xRRGGBB) that its tRNS chunk marks transparent.
std::string write_png(int w, int h, int colour_type, int interlace,
                      const std::vector<std::uint32_t>& palette,
                      const std::vector<std::vector<png_byte>>& rows,
                      std::optional<std::uint32_t> transparent = std::nullopt) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Without an error handler of our own, libpng prints its message and jumps back here.
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &bytes, append_bytes, flush_nothing);
  // Tests write broken files too: pixels of entries past the palette.
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, colour_type,
               interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  for (const std::uint32_t c : palette) {
    colours.push_back(
        {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  }
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_color_16 key{};
  // The key goes into info before png_write_info, which writes the chunks that precede the image
  // data.
  if (transparent) {
    key.red = static_cast<png_uint_16>(*transparent >> 16 & 0xFF);
    key.green = static_cast<png_uint_16>(*transparent >> 8 & 0xFF);
    key.blue = static_cast<png_uint_16>(*transparent & 0xFF);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  // libpng's interface wants non-const row pointers. They point into rows, which outlives the
  // writing.
  for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, pointers.data());  // all passes, when interlaced
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace

// Expects at least w * h indices. With w = 3, row 1 copies indices 3 to 5.
std::string indexed_png(int w, int h, const std::vector<std::uint32_t>& palette,
                        const std::vector<std::uint8_t>& indices, bool interlaced) {
  std::vector<std::vector<png_byte>> rows;
  for (int y = 0; y < h; ++y) {
    rows.emplace_back(indices.begin() + static_cast<std::ptrdiff_t>(y) * w,
                      indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * w);
  }
  return write_png(w, h, PNG_COLOR_TYPE_PALETTE,
                   interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, palette, rows);
}

std::string grey_png(int w, int h, const std::vector<std::uint8_t>& values) {
  std::vector<std::vector<png_byte>> rows;
  for (int y = 0; y < h; ++y) {
    rows.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(y) * w,
                      values.begin() + static_cast<std::ptrdiff_t>(y + 1) * w);
  }
  return write_png(w, h, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {}, rows);
}

// Only pixels that match the colour exactly in all three samples count as transparent; the samples
// themselves are written unchanged.
std::string png_with_transparent_colour(const scrtool::RgbImage& image, std::uint32_t colour) {
  std::vector<std::vector<png_byte>> rows;
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    rows.emplace_back(image.rgb.begin() + static_cast<std::ptrdiff_t>(y * stride),
                      image.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
  }
  return write_png(image.width, image.height, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, {}, rows,
                   colour);
}

// Interleaves the two inputs into four bytes a pixel. alpha needs one entry for each pixel, in the
// same row order as the image.
std::string rgba_png(const scrtool::RgbImage& image, const std::vector<std::uint8_t>& alpha) {
  std::vector<std::vector<png_byte>> rows;
  for (int y = 0; y < image.height; ++y) {
    std::vector<png_byte> row;
    for (int x = 0; x < image.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * image.width + x;
      row.insert(row.end(), image.rgb.begin() + static_cast<std::ptrdiff_t>(at * 3),
                 image.rgb.begin() + static_cast<std::ptrdiff_t>(at * 3 + 3));
      row.push_back(alpha[at]);
    }
    rows.push_back(std::move(row));
  }
  return write_png(image.width, image.height, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, {},
                   rows);
}

// The rows are handed over whole and in normal order; the writer's png_write_image picks out the
// pixels of each Adam7 pass.
std::string interlaced_png(const scrtool::RgbImage& image) {
  std::vector<std::vector<png_byte>> rows;
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    rows.emplace_back(image.rgb.begin() + static_cast<std::ptrdiff_t>(y * stride),
                      image.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
  }
  return write_png(image.width, image.height, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, {}, rows);
}

namespace {
// A reading position in a string it does not own, so the string must outlive the decoding.
struct MemoryRead {
  const std::string* bytes;
  std::size_t at;
};
void read_from_memory(png_structp png, png_bytep out, std::size_t size) {
  auto& in = *static_cast<MemoryRead*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp in read_indexed_png, so the copy below never
  // reads past the string and a truncated file ends as an exception.
  if (in.at + size > in.bytes->size()) png_error(png, "past the end");
  std::memcpy(out, in.bytes->data() + in.at, size);
  in.at += size;
}
}  // namespace

// Expects a PNG with one sample a pixel, at most 8 bits deep and not interlaced: it reads each row
// once and keeps its first width bytes as indices.
IndexedPng read_indexed_png(const std::string& bytes) {
  IndexedPng result;
  MemoryRead in{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng's errors land here. The exception is thrown from this function after the jump, so it
  // never has to unwind through libpng's C frames.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("not a PNG libpng reads");
  }
  png_set_read_fn(png, &in, read_from_memory);
  png_read_info(png, info);
  result.width = static_cast<int>(png_get_image_width(png, info));
  result.height = static_cast<int>(png_get_image_height(png, info));
  // Taken before the transformations below, so it is the depth stored in the file and not that of
  // the unpacked rows.
  result.bit_depth = png_get_bit_depth(png, info);
  result.colour_type = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  // Without a PLTE chunk this returns 0 and the palette stays empty. The colours belong to info,
  // so they are copied before it is destroyed.
  if (png_get_PLTE(png, info, &colours, &count)) {
    for (int i = 0; i < count; ++i) {
      result.palette.push_back(static_cast<std::uint32_t>(colours[i].red) << 16 |
                               static_cast<std::uint32_t>(colours[i].green) << 8 | colours[i].blue);
    }
  }
  // Spreads 1, 2 and 4-bit samples to one byte each without scaling them. The update must follow
  // before the row size is asked for: a 640-pixel row of 4-bit samples grows from 320 bytes to
  // 640.
  png_set_packing(png);
  png_read_update_info(png, info);
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  for (int y = 0; y < result.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    result.indices.insert(result.indices.end(), row.begin(), row.begin() + result.width);
  }
  // Also reads the chunks after the image data, so the texts are fetched only now and include
  // those at either end of the file.
  png_read_end(png, info);
  png_textp texts = nullptr;
  const int text_count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < text_count; ++i) result.texts.emplace_back(texts[i].key, texts[i].text);
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

std::uint32_t crc32_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// 13 becomes the bytes 0, 0, 0, 13. The list form keeps the zero bytes, which a C string would end
// at.
std::string big_endian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The length counts the data alone, while the checksum covers type and data but not the length.
// With a four-letter type and no data, the chunk is 12 bytes long.
std::string png_chunk(const std::string& type, const std::string& data) {
  return big_endian(static_cast<std::uint32_t>(data.size())) + type + data +
         big_endian(crc32_of(type + data));
}

scrtool::LinearImage shown(const Workdir& dir, const std::string& name) {
  const Picture picture = Picture::from_scr(dir.read(name));
  scrtool::LinearImage screen{width, height, {}};
  screen.pixels.reserve(picture.pixels.size());
  for (const std::uint8_t a : picture.pixels) {
    // No mask is needed on the index: from_scr sets only four bits, so an attribute is at most 15.
    const Rgb c = display_colour(picture.palette[a]);
    screen.pixels.push_back(
        {scrtool::srgb_to_linear(c.r), scrtool::srgb_to_linear(c.g), scrtool::srgb_to_linear(c.b)});
  }
  return screen;
}

}  // namespace fourplane_test

/*
 * Encodes pixels as a PNG in memory through libpng. The two public functions check their input and
 * hand it to write, which sends header, palette, texts and rows in that order. libpng delivers its
 * output to append, which grows the Output buffer. A libpng failure goes through on_error, which
 * stores the message and jumps back into write, where the libpng structures are released and the
 * caller gets an empty vector.
 */
#include "png/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace png {
namespace {

// What libpng writes, gathered in memory that grows without exceptions (libpng is C: nothing
// may be thrown through it), and why it failed.
struct Output {
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  char message[160] = "";
  ~Output() { std::free(bytes); }
};

void append(png_structp writer, png_bytep data, std::size_t size) {
  auto& out = *static_cast<Output*>(png_get_io_ptr(writer));
  if (out.size + size > out.capacity) {
    // Doubling keeps reallocations few: with 4000 bytes held in 4096, 5000 more need 9000, so the
    // capacity goes to 8192 and then 16384.
    std::size_t capacity = out.capacity ? out.capacity : 4096;
    while (capacity < out.size + size) capacity *= 2;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(out.bytes, capacity));
    // png_error does not return. The old block is still in out.bytes, as realloc leaves it alone
    // on failure, and Output's destructor frees it.
    if (!grown) png_error(writer, "out of memory");
    out.bytes = grown;
    out.capacity = capacity;
  }
  std::memcpy(out.bytes + out.size, data, size);
  out.size += size;
}

// Memory needs no flush, but a null pointer would make libpng use its own, which takes the io
// pointer for a FILE.
void flush_nothing(png_structp) {}

// libpng requires that an error handler never return. A message longer than the buffer is cut to
// 159 characters.
[[noreturn]] void on_error(png_structp writer, png_const_charp message) {
  auto& out = *static_cast<Output*>(png_get_error_ptr(writer));
  std::snprintf(out.message, sizeof out.message, "%s", message);
  png_longjmp(writer, 1);
}

void on_warning(png_structp, png_const_charp) {}

// The rows of the file: each a span of row_bytes of packed pixels.
struct Rows {
  std::span<const std::uint8_t> pixels;  // for RGB, 3 bytes a pixel; for 4 bits, 1 index
  int width = 0;
  bool four_bit = false;
};

// Writes the image as the header describes, with its palette and texts, or sets error.
std::vector<std::uint8_t> write(int width, int height, int bit_depth, int colour_type,
                                const Rows& rows, std::span<const PaletteColour> palette,
                                std::span<const TextChunk> texts, std::string& error) {
  // The public functions' pixel checks pass over sizes of zero or less, so they are refused here.
  if (width <= 0 || height <= 0) {
    error = "an image of no pixels";
    return {};
  }
  Output out;
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, on_error, on_warning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  // This covers both failures: without a writer info is null too, and the destroy call accepts a
  // null writer.
  if (!info) {
    png_destroy_write_struct(&writer, nullptr);
    error = "out of memory";
    return {};
  }
  // One row buffer for the packed 4-bit pixels, kept outside the jump's reach.
  std::vector<png_byte> packed(rows.four_bit ? static_cast<std::size_t>(width + 1) / 2 : 0);
  std::vector<png_color> colours;
  for (const PaletteColour& c : palette) colours.push_back({c.red, c.green, c.blue});
  std::vector<std::string> keywords, text_bodies;
  std::vector<png_text> chunks;
  for (const TextChunk& t : texts) {
    // libpng takes C strings, and a string_view need not end in a NUL, so each text is copied.
    keywords.emplace_back(t.keyword);
    text_bodies.emplace_back(t.text);
  }
  // Pointers are taken only once both vectors are full: growth moves the strings, and a short
  // string's characters may move with it.
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = keywords[i].data();
    chunk.text = text_bodies[i].data();
    chunks.push_back(chunk);
  }
  // A libpng error from here on comes back to this line with a nonzero value. The objects with
  // destructors were made before it, so the jump skips none of them and the return releases them.
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    error = out.message[0] ? out.message : "libpng failed";
    return {};
  }
  png_set_write_fn(writer, &out, append, flush_nothing);
  png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bit_depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!colours.empty())
    png_set_PLTE(writer, info, colours.data(), static_cast<int>(colours.size()));
  if (!chunks.empty()) png_set_text(writer, info, chunks.data(), static_cast<int>(chunks.size()));
  png_write_info(writer, info);
  const std::size_t stride =
      rows.four_bit ? static_cast<std::size_t>(width) : static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rows.pixels.data() + static_cast<std::size_t>(y) * stride;
    if (rows.four_bit) {
      for (int x = 0; x < width; x += 2) {
        // The left pixel takes the high four bits: indices 3 and 10 give 0x3A. An odd width pads
        // its last byte with 0, and the masks keep an index from spilling into its neighbour.
        const int second = x + 1 < width ? row[x + 1] & 15 : 0;
        packed[static_cast<std::size_t>(x / 2)] =
            static_cast<png_byte>((row[x] & 15) << 4 | second);
      }
      png_write_row(writer, packed.data());
    } else {
      png_write_row(writer, row);
    }
  }
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  // The result is a copy, since out frees its own buffer on return.
  return std::vector<std::uint8_t>(out.bytes, out.bytes + out.size);
}

}  // namespace

std::vector<std::uint8_t> rgb_file(int width, int height, std::span<const std::uint8_t> rgb,
                                   std::string& error) {
  // The sizes are widened before multiplying, so the product is not formed in int. A 3 x 2 image
  // needs 18 bytes; extra bytes are ignored.
  if (width > 0 && height > 0 &&
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    error = "fewer pixels than the image's size";
    return {};
  }
  return write(width, height, 8, PNG_COLOR_TYPE_RGB, {rgb, width, false}, {}, {}, error);
}

std::vector<std::uint8_t> indexed_file(int width, int height, std::span<const std::uint8_t> indices,
                                       std::span<const PaletteColour> palette,
                                       std::span<const TextChunk> texts, std::string& error) {
  if (palette.empty() || palette.size() > 16) {
    error = "a 4-bit palette holds 1 to 16 colours";
    return {};
  }
  if (width > 0 && height > 0 &&
      indices.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    error = "fewer pixels than the image's size";
    return {};
  }
  // The depth stays 4 even for a palette of two colours.
  return write(width, height, 4, PNG_COLOR_TYPE_PALETTE, {indices, width, true}, palette, texts,
               error);
}

}  // namespace png

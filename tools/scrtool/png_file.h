#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/scrtool/input_file.h"
#include "tools/scrtool/picture_file.h"

namespace scrtool {

// An 8-bit sRGB image, row by row.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
};

inline constexpr int largest_image_side = 16'384;

using Rgb = std::array<std::uint8_t, 3>;

// What a decoder learns of an image before its pixels.
struct ImageHeader {
  int width = 0, height = 0;  // as stored
  // A JPEG's EXIF orientation, 1 to 8: how the stored image is turned and mirrored to be seen.
  int orientation = 1;
  bool is_png = false;
  // An indexed PNG's palette, and each entry's opacity (255 where the file gives none).
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> palette_alpha;
  // The palette record that to-png --indexed writes beside the PNG's own palette, read from
  // the PNG's text; known for certain only once the image is read (it may follow the pixels).
  std::optional<PaletteRecord> record;
};

// Where the stored pixel (x, y) of a width x height image is seen under an EXIF orientation.
struct Point {
  int x = 0, y = 0;
};
Point seen_position(int orientation, int width, int height, int x, int y);
// Whether the image is seen turned a quarter, its width and height swapped.
inline bool seen_sideways(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// A run of decoded pixels of one stored row: count pixels at x0, x0 + step, ... (step is 1
// but in the passes of an interlaced PNG), 8-bit sRGB samples, RGB or RGBA.
struct PixelRun {
  int y = 0, x0 = 0, step = 1, count = 0;
  int channels = 3;  // 4: the fourth is the opacity, not laid over anything yet
  const std::uint8_t* samples = nullptr;
  const std::uint8_t* indices = nullptr;  // an indexed PNG's palette indices, else null
};

// Takes an image as a decoder reads it, a run of pixels at a time, so that no decoder ever
// holds a whole image.
class ImageSink {
 public:
  virtual ~ImageSink() = default;
  // How many times smaller a JPEG may be decoded (1, 2, 4 or 8): the header's size is known.
  virtual int shrink_for(const ImageHeader&) { return 1; }
  // The size decoded (the stored size, shrunk), before the first run. Returns a line that
  // refuses the image, or "" to go on.
  virtual std::string begin(const ImageHeader& header, int width, int height) = 0;
  virtual void add(const PixelRun& run) = 0;
  // Every pixel is in; the header now holds what followed them.
  virtual void end(const ImageHeader&) {}
};

// A PNG or a JPEG, told apart by their first bytes, whatever the file's name, decoded into
// sink. Any PNG that libpng reads (palette, grey, 8 or 16 bits, interlaced or not); a
// baseline or progressive JPEG in grey or colour. An image with a side over
// largest_image_side, a file cut short, a JPEG that would take more than its memory budget
// to decode: each is refused with a line naming the file and the cause. Returns that line,
// or "" when done.
std::string read_image(const std::filesystem::path& path, ImageSink& sink);
std::string decode_image(ByteSource& source, ImageSink& sink);
std::string decode_png(ByteSource& source, ImageSink& sink);
std::string decode_jpeg(ByteSource& source, ImageSink& sink);

struct ReadImage {
  RgbImage image;
  std::string error;
};

// The whole image as it is seen (EXIF orientation applied; alpha laid over black), for
// images of at most largest_whole_pixels.
inline constexpr std::size_t largest_whole_pixels = std::size_t{1} << 24;
ReadImage read_image(const std::filesystem::path& path);

// The refusal of a file that ends before its image does.
std::string cut_short_message(const std::string& name);

// The refusal of an image too large to decode.
std::string too_large_message(const std::string& name, unsigned long width, unsigned long height);

// The PNG file's bytes for an image; empty with error set when libpng fails.
std::string png_bytes(const RgbImage& image, std::string& error);

// A 4-bit indexed PNG of a picture: its palette the 16 registers' colours in order, each
// pixel its attribute, and the palette record in a text chunk that editors keep when they
// reorder or shrink the palette. Empty with error set when libpng fails.
std::string indexed_png_bytes(const ScrPicture& picture, std::string& error);

// The text chunk's keyword, and the record as its text holds it ("0 1 2 3 4 5 20 7 ...").
inline constexpr const char* palette_record_keyword = "fourplane palette";
std::string palette_record_text(const PaletteRecord& record);
std::optional<PaletteRecord> parse_palette_record(std::string_view text);

}  // namespace scrtool

#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace scrtool {

// An 8-bit sRGB image, row by row.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
};

inline constexpr int largest_image_side = 16'384;

struct ReadImage {
  RgbImage image;
  std::string error;
};

// A PNG or a JPEG, told apart by their first bytes, whatever the file's name. Any PNG that
// libpng reads (palette, grey, 8 or 16 bits; alpha laid over black); a baseline or progressive
// JPEG in grey or colour. An image with a side over largest_image_side is refused before it
// is decoded.
ReadImage read_image(const std::filesystem::path& path);
ReadImage decode_png(const std::string& bytes, const std::string& name);
ReadImage decode_jpeg(const std::string& bytes, const std::string& name);

// The refusal of an image too large to decode.
std::string too_large_message(const std::string& name, unsigned long width, unsigned long height);

// The PNG file's bytes for an image; empty with error set when libpng fails.
std::string png_bytes(const RgbImage& image, std::string& error);

}  // namespace scrtool

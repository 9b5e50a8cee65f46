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

inline constexpr int largest_png_side = 16'384;

struct ReadPng {
  RgbImage image;
  std::string error;
};

// Any PNG that libpng reads (palette, grey, 8 or 16 bits), alpha laid over black.
ReadPng read_png(const std::filesystem::path& path);
// The PNG file's bytes for an image; empty with error set when libpng fails.
std::string png_bytes(const RgbImage& image, std::string& error);

}  // namespace scrtool

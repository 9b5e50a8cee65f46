#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace host {

// Writes 0xRRGGBB pixels, row by row, as an 8-bit RGB PNG. Returns an empty string on
// success, otherwise what went wrong.
std::string write_rgb_png(const std::filesystem::path& path, int width, int height,
                          std::span<const std::uint32_t> pixels);

}  // namespace host

#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture_file.h"

namespace scrtool {

inline constexpr int screen_width = platform::screen_width;
inline constexpr int screen_height = platform::screen_height;
inline constexpr std::size_t complete_size = platform::picture_file::complete_size;

// A picture as the editor holds it: the palette record and one attribute per pixel.
struct ScrPicture {
  std::array<std::uint8_t, 16> palette{};
  std::vector<std::uint8_t> attributes = std::vector<std::uint8_t>(screen_width * screen_height, 0);
};

struct ReadScr {
  ScrPicture picture;
  std::uintmax_t file_size = 0;
  std::string error;  // the file could not be read
};

// Reads a .scr file as the editor's loader does: a short file reads as zeros past its end,
// a long file's rest is ignored. The palette is not checked here.
ReadScr read_scr(const std::filesystem::path& path);
std::string scr_bytes(const ScrPicture& picture);

// The first attribute whose palette byte is no display colour (above 63), or -1.
int first_bad_palette_entry(const ScrPicture& picture);

// Writes bytes to path through a temporary file in the same directory, so a failure leaves
// nothing behind; refuses an existing file unless overwrite. Returns an error line or "".
std::string write_file_safely(const std::filesystem::path& path, const std::string& bytes,
                              bool overwrite);

}  // namespace scrtool

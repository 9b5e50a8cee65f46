#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture_file.h"

namespace scrtool {

inline constexpr int screen_width = platform::screen_width;
inline constexpr int screen_height = platform::screen_height;
inline constexpr std::size_t complete_size = platform::picture_file::complete_size;

// The 16 palette registers a picture file begins with: a display colour (0 to 63) for each
// attribute.
using PaletteRecord = std::array<std::uint8_t, 16>;

// A picture as the editor holds it: the palette record and one attribute per pixel.
struct ScrPicture {
  PaletteRecord palette{};
  std::vector<std::uint8_t> attributes = std::vector<std::uint8_t>(screen_width * screen_height, 0);
};

struct ReadScr {
  ScrPicture picture;
  std::uintmax_t file_size = 0;
  std::string error;  // the file could not be read, or is no .scr picture
};

// Reads a .scr file as the editor's loader does: a short file reads as zeros past its end,
// a long file's rest is ignored. Refused: anything but an ordinary file, a file whose first
// bytes say it is something else (a PNG, a JPEG, ...), and a palette byte over 63, which no
// display colour has.
ReadScr read_scr(const std::filesystem::path& path);
ScrPicture parse_scr(const std::string& bytes);
std::string scr_bytes(const ScrPicture& picture);

// Why a .scr of this name could not be loaded by the editor, which appends ".scr" to a DOS
// name of up to 8 characters that it is typed: "" when it can be; else the reason, naming a
// name it could load.
std::string unloadable_name(const std::filesystem::path& path);

// The file the editor loads for the picture named path when it is another than path (one
// whose name differs in case only: OUT.SCR for out.scr), else nullopt.
std::optional<std::filesystem::path> loaded_instead(const std::filesystem::path& path);

}  // namespace scrtool

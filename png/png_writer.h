#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// PNG files written by libpng, in memory: the one writer of the editor's captures and of
// scrtool's pictures. It knows nothing of either.
namespace png {

struct PaletteColour {
  std::uint8_t red = 0, green = 0, blue = 0;
};

struct TextChunk {
  std::string_view keyword;
  std::string_view text;
};

// An 8-bit RGB file of width x height pixels, given as red, green and blue bytes row by row.
// Empty, with error set, when it could not be written.
std::vector<std::uint8_t> rgb_file(int width, int height, std::span<const std::uint8_t> rgb,
                                   std::string& error);

// A 4-bit palette file: one palette index (0 to 15) a pixel, row by row, up to 16 colours,
// and text chunks before the image data.
std::vector<std::uint8_t> indexed_file(int width, int height, std::span<const std::uint8_t> indices,
                                       std::span<const PaletteColour> palette,
                                       std::span<const TextChunk> texts, std::string& error);

}  // namespace png

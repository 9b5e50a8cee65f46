#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fourplane_test {

constexpr int width = 640;
constexpr int height = 350;
constexpr std::size_t complete_file_size = 112'016;

// A picture as attributes per pixel plus its palette record, convertible to and from the
// .scr layout (palette, then bit planes 0, 2, 1, 3). The tests' oracle of that layout and of
// the default palette: written out here on purpose, not taken from platform/, so that a
// wrong constant there shows as a difference instead of being shared by code and test.
struct Picture {
  std::array<std::uint8_t, 16> palette = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(width * height, 0);

  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::string to_scr() const;
  static Picture from_scr(const std::string& bytes);
};

// A picture whose pixels vary in every attribute and position (for round trips).
Picture patterned_picture();

// Reads a PNG written by the capture as RGB triples, row by row.
struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::vector<Rgb> read_png(const std::string& path, int& png_width, int& png_height);
Rgb display_colour(int colour);
// Writes the picture as an RGB PNG in its palette's colours; false when it cannot.
bool write_png(const Picture& picture, const std::string& path);

// Whether got shows the picture expected, pixel for pixel. A difference is one failure that
// counts the differing pixels and names the first few (not one line per pixel), and both
// pictures are written out to look at: failed-pictures/TEST[-what].got.png (.got.scr loads
// into the editor) and .expected.png, beside the test program.
::testing::AssertionResult same_pixels(const Picture& got, const Picture& expected,
                                       const std::string& what = "");

}  // namespace fourplane_test

// The adapter's text as a user sees it: the help page, captured, against glyphs drawn here
// from the console font file itself (read with zlib, not through the program's font table).
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

constexpr const char* font_file = "/usr/share/consolefonts/Lat15-VGA14.psf.gz";
constexpr int glyph_height = 14;
constexpr int help_attribute = 12;  // the help text's colour attribute

// The glyph of each Unicode character in a PSF1 font with a Unicode table.
std::map<std::uint16_t, std::string> read_psf_font(const char* path) {
  std::string data;
  if (gzFile in = gzopen(path, "rb")) {
    char buffer[4096];
    for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
    gzclose(in);
  }
  std::map<std::uint16_t, std::string> glyphs;
  if (data.size() < 4 || data[0] != '\x36' || data[1] != '\x04') return glyphs;
  const int mode = static_cast<std::uint8_t>(data[2]);
  const std::size_t height = static_cast<std::uint8_t>(data[3]);
  const std::size_t count = (mode & 1) ? 512 : 256;
  std::size_t pos = 4 + count * height;
  for (std::size_t glyph = 0; glyph < count && pos + 1 < data.size(); pos += 2) {
    const auto value = static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[pos]) |
                                                  static_cast<std::uint8_t>(data[pos + 1]) << 8);
    if (value == 0xFFFF) {
      ++glyph;
    } else if (value != 0xFFFE && !glyphs.count(value)) {
      glyphs[value] = data.substr(4 + glyph * height, height);
    }
  }
  return glyphs;
}

TEST(TextFont, HelpPageShowsTheConsoleFontPixelForPixel) {
  const auto font = read_psf_font(font_file);
  ASSERT_GT(font.size(), 200u) << "cannot read " << font_file;
  ASSERT_EQ(font.at('A').size(), static_cast<std::size_t>(glyph_height));
  Workdir dir;
  dir.put_picture(patterned_picture());
  const RunResult run = run_headless(dir, load_default + "h" + capture + " g");
  ASSERT_EQ(run.status, 0);
  // The rows the help page wrote: those after the two of the name dialogue.
  const std::vector<std::string> rows = run.text_rows();
  ASSERT_GT(rows.size(), 10u);
  const std::vector<std::string> help(rows.begin() + 2, rows.end());
  ASSERT_EQ(help.front(), "Commands from main screen:");

  Picture expected;
  for (std::size_t row = 0; row < help.size(); ++row) {
    for (std::size_t column = 0; column < help[row].size(); ++column) {
      const auto found = font.find(static_cast<std::uint8_t>(help[row][column]));
      ASSERT_NE(found, font.end()) << "no glyph for '" << help[row][column] << "'";
      for (int gy = 0; gy < glyph_height; ++gy) {
        const auto bits = static_cast<std::uint8_t>(found->second[gy]);
        for (int gx = 0; gx < 8; ++gx) {
          if (bits & (0x80 >> gx)) {
            expected.at(static_cast<int>(column) * 8 + gx,
                        static_cast<int>(row) * glyph_height + gy) = help_attribute;
          }
        }
      }
    }
  }
  const Picture shown = dir.captured(1);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (shown.at(x, y) != expected.at(x, y) && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " (row " << y / glyph_height << ", column "
                      << x / 8 << "): attribute " << int(shown.at(x, y)) << ", font gives "
                      << int(expected.at(x, y));
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace fourplane_test

// The adapter's text as a user sees it, captured, against glyphs drawn here from the console
// font files themselves (read with zlib, not through the program's font table): the help page,
// every character a user can type at the name prompt, the error report and the break.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <map>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

constexpr const char* first_font = "/usr/share/consolefonts/Lat15-VGA14.psf.gz";
// The same VGA design, for the code page's characters the first font lacks.
constexpr const char* second_font = "/usr/share/consolefonts/Uni2-VGA14.psf.gz";
constexpr int glyph_height = 14;
constexpr int help_attribute = 12;  // the help text's colour attribute
constexpr int text_attribute = 15;  // the colour of text in the mode as it is set
constexpr int columns = 80;
const std::string name_prompt = "Filename to Load <ENTER>=egascrna? ";

// The Unicode character of each code 128 to 255 of code page 437, as the code page is
// published: this test's own copy, so that a wrong entry in the program's font shows.
constexpr std::array<char16_t, 128> code_page_upper_half = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248
};
// The reversed not sign, which neither font has, is the not sign (code 170) mirrored.
constexpr char16_t reversed_not_sign = 0x2310;
constexpr std::uint8_t not_sign_code = 170;

using Glyph = std::string;  // 14 rows, bit 7 the leftmost pixel

// The glyph of each Unicode character in a PSF1 font with a Unicode table (the first glyph
// that lists it; sequences of several characters are passed over).
std::map<char16_t, Glyph> read_psf_font(const char* path) {
  std::string data;
  if (gzFile in = gzopen(path, "rb")) {
    char buffer[4096];
    for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
    gzclose(in);
  }
  std::map<char16_t, Glyph> glyphs;
  if (data.size() < 4 || data[0] != '\x36' || data[1] != '\x04') return glyphs;
  const int mode = static_cast<std::uint8_t>(data[2]);
  const std::size_t height = static_cast<std::uint8_t>(data[3]);
  const std::size_t count = (mode & 1) ? 512 : 256;
  std::size_t pos = 4 + count * height;
  bool in_sequence = false;
  for (std::size_t glyph = 0; glyph < count && pos + 1 < data.size(); pos += 2) {
    const auto value = static_cast<char16_t>(static_cast<std::uint8_t>(data[pos]) |
                                             static_cast<std::uint8_t>(data[pos + 1]) << 8);
    if (value == 0xFFFF) {
      ++glyph;
      in_sequence = false;
    } else if (value == 0xFFFE) {
      in_sequence = true;
    } else if (!in_sequence && !glyphs.count(value)) {
      glyphs[value] = data.substr(4 + glyph * height, height);
    }
  }
  return glyphs;
}

class ConsoleFont {
 public:
  ConsoleFont() : first_(read_psf_font(first_font)), second_(read_psf_font(second_font)) {}
  bool readable() const { return first_.size() > 200 && second_.size() > 200; }

  // The glyph a PC shows for a code: empty for a character neither font has.
  Glyph glyph(std::uint8_t code) const {
    const char16_t unicode = code < 128 ? code : code_page_upper_half[code - 128];
    for (const auto* font : {&first_, &second_}) {
      if (const auto found = font->find(unicode); found != font->end()) return found->second;
    }
    if (unicode == reversed_not_sign) return mirrored(glyph(not_sign_code));
    return Glyph(glyph_height, '\0');
  }

 private:
  static Glyph mirrored(Glyph glyph) {
    for (char& row : glyph) {
      std::uint8_t bits = static_cast<std::uint8_t>(row);
      std::uint8_t reversed = 0;
      for (int bit = 0; bit < 8; ++bit) reversed |= ((bits >> bit) & 1) << (7 - bit);
      row = static_cast<char>(reversed);
    }
    return glyph;
  }

  std::map<char16_t, Glyph> first_;
  std::map<char16_t, Glyph> second_;
};

// The screen holding these text rows from the top, every other pixel attribute 0.
Picture text_screen(const ConsoleFont& font, const std::vector<std::string>& rows, int attribute) {
  Picture picture;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      const Glyph glyph = font.glyph(static_cast<std::uint8_t>(rows[row][column]));
      for (int gy = 0; gy < glyph_height; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
          if (static_cast<std::uint8_t>(glyph[gy]) & (0x80 >> gx)) {
            picture.at(static_cast<int>(column) * 8 + gx,
                       static_cast<int>(row) * glyph_height + gy) =
                static_cast<std::uint8_t>(attribute);
          }
        }
      }
    }
  }
  return picture;
}

TEST(TextFont, HelpPageShowsTheConsoleFontPixelForPixel) {
  const ConsoleFont font;
  ASSERT_TRUE(font.readable()) << "cannot read " << first_font << " or " << second_font;
  Workdir dir;
  dir.put_picture(patterned_picture());
  const RunResult run = run_headless(dir, load_default + "h" + capture + " g");
  ASSERT_EQ(run.status, 0);
  // The rows the help page wrote: those after the two of the name dialogue.
  const std::vector<std::string> rows = run.text_rows();
  ASSERT_GT(rows.size(), 10u);
  const std::vector<std::string> help(rows.begin() + 2, rows.end());
  ASSERT_EQ(help.front(), "Commands from main screen:");
  EXPECT_TRUE(same_pixels(dir.captured(1), text_screen(font, help, help_attribute)));
}

// Every character the name prompt echoes (all but the control codes and DEL), typed a row at
// a time and captured before the row is taken back with Backspace.
TEST(TextFont, EveryCharacterTypedAtThePromptShowsItsGlyph) {
  const ConsoleFont font;
  ASSERT_TRUE(font.readable());
  std::string typeable;
  for (int code = ' '; code <= 255; ++code) {
    if (code != 127) typeable.push_back(static_cast<char>(code));
  }
  // What fits after the prompt on its row: the echo never leaves the row.
  const std::size_t per_row = columns - 1 - name_prompt.size();
  std::vector<std::string> chunks;
  for (std::size_t i = 0; i < typeable.size(); i += per_row) {
    chunks.push_back(typeable.substr(i, per_row));
  }
  std::string keys;
  for (const std::string& chunk : chunks) {
    for (const char c : chunk) keys += c == '<' ? "<<" : std::string(1, c);
    keys += capture + "<Backspace*" + std::to_string(chunk.size()) + "><Enter>n<Enter>";
  }
  Workdir dir;
  dir.put_picture(patterned_picture());
  const RunResult run = run_headless(dir, keys + load_default + "g");
  ASSERT_EQ(run.status, 0) << run.standard_error;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE("row of codes from " +
                 std::to_string(static_cast<std::uint8_t>(chunks[i].front())));
    EXPECT_TRUE(same_pixels(dir.captured(static_cast<int>(i) + 1),
                            text_screen(font, {name_prompt + chunks[i]}, text_attribute),
                            "row" + std::to_string(i + 1)));
  }
}

// The report's own rows, its line number and address in digits, and the break message, each
// captured while the program waits for the key that ends it.
TEST(TextFont, ErrorReportAndBreakShowTheirGlyphs) {
  const ConsoleFont font;
  ASSERT_TRUE(font.readable());
  Picture failing = patterned_picture();
  failing.palette[3] = 64;  // over 63: the loader ends in the error report
  struct Case {
    const char* what;
    Picture picture;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"report", failing, load_default + capture + "x"},
      {"break", patterned_picture(), "abc<Ctrl+Break>" + capture + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    dir.put_picture(c.picture);
    const RunResult run = run_headless(dir, c.keys);
    ASSERT_EQ(run.status, 0);
    // The rows since the screen was last cleared, and the prompt still waiting for its key.
    std::vector<std::string> rows = run.text_rows();
    const auto message = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
      return row == "*Break*" || is_any_report_row(row);
    });
    ASSERT_NE(message, rows.end()) << "no report or break message";
    if (is_any_report_row(*message)) {
      EXPECT_NE(message->find_first_of("0123456789"), std::string::npos);
    }
    std::vector<std::string> shown(message - 1, message + 2);
    shown.push_back("Hit any key to return to system");
    EXPECT_TRUE(same_pixels(dir.captured(1), text_screen(font, shown, text_attribute), c.what));
  }
}

}  // namespace
}  // namespace fourplane_test

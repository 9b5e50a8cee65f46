// scrtool as a user meets it: conversions both ways, what info tells, refusals that leave
// nothing written, and what the pictures look like: flat colours kept as seen from a little
// way off, dithering where it belongs, shapes kept whatever the picture's proportions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "tests/support/fourplane_run.h"
#include "tests/support/scrtool_images.h"
#include "tools/scrtool/colour.h"
#include "tools/scrtool/picture_file.h"
#include "tools/scrtool/png_file.h"
#include "tools/scrtool/quality.h"

namespace fourplane_test {
namespace {

using scrtool::Linear;
using scrtool::RgbImage;

// An RGB image written as PNG through a .scr picture shown at square pixels.
void write_png_of(const Workdir& dir, const Picture& picture, const std::string& name) {
  dir.put_picture(picture, "source.scr");
  ASSERT_EQ(scrtool(dir, {"to-png", "source.scr", name}).status, 0);
  std::filesystem::remove(dir.pc() / "source.scr");
}

scrtool::LinearImage flat_screen(std::array<std::uint8_t, 3> rgb) {
  const Linear c{scrtool::srgb_to_linear(rgb[0]), scrtool::srgb_to_linear(rgb[1]),
                 scrtool::srgb_to_linear(rgb[2])};
  return {width, height, std::vector<Linear>(static_cast<std::size_t>(width) * height, c)};
}

// The image converted by scrtool with its default options, as the editor loads the result.
Picture converted_by_default(const Workdir& dir, const RgbImage& image) {
  dir.write("in.png", png_of(image));
  const RunResult run = scrtool(dir, {"from-png", "in.png", "OUT.SCR"});
  EXPECT_EQ(run.status, 0) << run.standard_error;
  return Picture::from_scr(dir.read("OUT.SCR"));
}

std::set<std::uint8_t> colours_used(const Workdir& dir, const std::string& name) {
  const Picture picture = Picture::from_scr(dir.read(name));
  std::set<std::uint8_t> used;
  for (const std::uint8_t a : picture.pixels) used.insert(picture.palette[a]);
  return used;
}

TEST(Scrtool, FlatColoursSeenFromAfarKeepTheirColour) {
  // A flat colour that no display colour matches must be mixed, not shifted to a neighbour:
  // the 3 x 3 mean in linear light of what is shown stays within CIEDE2000 6 of it.
  Workdir dir;
  for (const std::uint32_t colour :
       {0xEFADAEu, 0x78CFFAu, 0x80FF80u, 0xC08040u, 0x404060u, 0x808080u, 0x2E8B57u}) {
    char name[8];
    std::snprintf(name, sizeof name, "%06X", colour);
    SCOPED_TRACE(name);
    dir.write("flat.png", png_of(solid(800, 600, hex(colour))));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--dither", "floyd-steinberg"}}) {
      std::vector<std::string> args = {"from-png", "flat.png", "OUT.SCR", "--force"};
      args.insert(args.end(), options.begin(), options.end());
      const RunResult run = scrtool(dir, args);
      ASSERT_EQ(run.status, 0) << run.standard_error;
      const double error = scrtool::seen_error(flat_screen(hex(colour)), shown(dir, "OUT.SCR"));
      EXPECT_LT(error, 6) << options.size();
      std::printf("flat #%s %s: seen from afar %.2f\n", name,
                  options.empty() ? "no options" : "floyd-steinberg", error);
    }
  }
}

TEST(Scrtool, DitheringMixesWhereNoColourMatchesAndNowhereElse) {
  Workdir dir;
  // A display colour is matched: every pixel shows it, with no noise, whatever the dither.
  dir.write("exact.png", png_of(solid(800, 600, {0x55, 0xAA, 0xFF})));
  for (const char* dither : {"floyd-steinberg", "ordered", "none"}) {
    SCOPED_TRACE(dither);
    ASSERT_EQ(
        scrtool(dir, {"from-png", "exact.png", "EXACT.SCR", "--force", "--dither", dither}).status,
        0);
    EXPECT_EQ(colours_used(dir, "EXACT.SCR"), (std::set<std::uint8_t>{43}));
  }
  // A colour between display colours: a mix with each dither, one flat colour without.
  const auto pink = hex(0xEFADAE);
  dir.write("pink.png", png_of(solid(800, 600, pink)));
  ASSERT_EQ(scrtool(dir, {"from-png", "pink.png", "NONE.SCR", "--dither", "none"}).status, 0);
  EXPECT_EQ(colours_used(dir, "NONE.SCR").size(), 1u);
  for (const char* dither : {"floyd-steinberg", "ordered"}) {
    SCOPED_TRACE(dither);
    ASSERT_EQ(
        scrtool(dir, {"from-png", "pink.png", "MIX.SCR", "--force", "--dither", dither}).status, 0);
    EXPECT_GE(colours_used(dir, "MIX.SCR").size(), 2u);
    // Over the whole screen the mix is the colour itself, in linear light.
    const scrtool::LinearImage mix = shown(dir, "MIX.SCR");
    Linear mean;
    for (const Linear& c : mix.pixels) {
      mean.r += c.r / static_cast<float>(mix.pixels.size());
      mean.g += c.g / static_cast<float>(mix.pixels.size());
      mean.b += c.b / static_cast<float>(mix.pixels.size());
    }
    EXPECT_LT(
        scrtool::ciede2000(scrtool::to_lab(mean), scrtool::srgb_to_lab(pink[0], pink[1], pink[2])),
        1.5);
  }
  // Ordered dither repeats its 8 x 8 pattern on a flat colour; error diffusion does not.
  const Picture ordered = Picture::from_scr(dir.read("MIX.SCR"));
  int differing = 0;
  for (int y = 0; y + 8 < height; ++y) {
    for (int x = 0; x + 8 < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      differing += ordered.pixels[i] != ordered.pixels[i + 8] ||
                   ordered.pixels[i] != ordered.pixels[i + 8 * width];
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(Scrtool, ThinMixedLinesLeaveNoStreakInTheFlatAreaBetweenThem) {
  // Full-width lines two pixels thick, of a colour the palette only mixes, on a flat display
  // grey, converted as a user does by default (the palette searched for): the error of the
  // lines' mix goes into the grey beside them, but no row of another colour (a dotted line,
  // where the grey turns flat and is shown clean) runs across the grey between the lines.
  const std::array<std::uint8_t, 3> grey = {0x55, 0x55, 0x55};
  constexpr int lines = 7, first = 50, apart = 40, thick = 2;
  constexpr int edge = 12;  // how far the grain at a line's edge may reach
  for (const std::uint32_t colour : {0xC8783Cu, 0xFF8C00u}) {
    char name[8];
    std::snprintf(name, sizeof name, "%06X", colour);
    SCOPED_TRACE(name);
    Workdir dir;
    RgbImage image = solid(width, height, grey);
    for (int k = 0; k < lines; ++k) {
      fill(image, 0, first + k * apart, width, first + k * apart + thick, hex(colour));
    }
    const Picture picture = converted_by_default(dir, image);
    long far_off = 0;
    for (int y = 0; y < height; ++y) {
      int away = height;
      for (int k = 0; k < lines; ++k) {
        const int top = first + k * apart, bottom = top + thick - 1;
        away = std::min(away, std::max(top - y, y - bottom));
      }
      if (away <= edge) continue;
      for (int x = 0; x < width; ++x) {
        far_off +=
            display_colour(picture.palette[picture.at(x, y)]) != Rgb{grey[0], grey[1], grey[2]};
      }
    }
    // A streak is a row of a hundred pixels or more; a few strays are no line.
    EXPECT_LT(far_off, 20) << "pixels not grey further than " << edge << " from the lines";
  }
}

TEST(Scrtool, ThinMixedUprightLinesKeepTheGreyBesideThemClean) {
  // Upright lines one, two and three pixels wide, of a colour the palette only mixes, on a
  // flat display grey, converted by default: the lines are dithered in themselves, and the
  // grey beside them stays grey (no dots of a dark colour along them, every tenth row or so).
  const std::array<std::uint8_t, 3> grey = {0x55, 0x55, 0x55};
  struct Line {
    int x, wide;
  };
  const Line lines[] = {{100, 1}, {300, 2}, {500, 3}};
  Workdir dir;
  RgbImage image = solid(width, height, grey);
  for (const Line& line : lines) fill(image, line.x, 0, line.x + line.wide, height, hex(0xFF8C00));
  const Picture picture = converted_by_default(dir, image);
  long beside = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool on_a_line = std::any_of(std::begin(lines), std::end(lines), [&](const Line& l) {
        return x >= l.x && x < l.x + l.wide;
      });
      beside += !on_a_line &&
                display_colour(picture.palette[picture.at(x, y)]) != Rgb{grey[0], grey[1], grey[2]};
    }
  }
  // Dots along a line are a dozen or more on each; a few strays are none.
  EXPECT_LT(beside, 20) << "pixels beside the lines that are not grey";
}

TEST(Scrtool, SmoothGradientsLookSmoothFromAfar) {
  // Gradients posterise into bands without dithering; with it they keep their colours, the
  // red end of a red-to-blue gradient included (a palette that does not span it loses it).
  Workdir dir;
  RgbImage red_blue{960, 720, {}};
  RgbImage sky{960, 720, {}};
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) {
      const double t = y / 719.0;
      red_blue.rgb.insert(red_blue.rgb.end(),
                          {static_cast<std::uint8_t>(std::lround(255 * (1 - t))),
                           std::uint8_t{0x20}, static_cast<std::uint8_t>(std::lround(255 * t))});
      sky.rgb.insert(sky.rgb.end(), {static_cast<std::uint8_t>(std::lround(0xF0 - 0xB0 * t)),
                                     static_cast<std::uint8_t>(std::lround(0xB0 - 0x80 * t)),
                                     static_cast<std::uint8_t>(std::lround(0x60 + 0x20 * t))});
    }
  }
  for (const auto& [name, image] :
       {std::pair{"red-blue.png", red_blue}, std::pair{"sky.png", sky}}) {
    SCOPED_TRACE(name);
    dir.write(name, png_of(image));
    const scrtool::LinearImage wanted = scrtool::fit_to_screen(image, scrtool::Fit::crop);
    ASSERT_EQ(scrtool(dir, {"from-png", name, "NONE.SCR", "--force", "--dither", "none"}).status,
              0);
    const double banded = scrtool::seen_error(wanted, shown(dir, "NONE.SCR"));
    for (const char* dither : {"floyd-steinberg", "ordered"}) {
      SCOPED_TRACE(dither);
      ASSERT_EQ(scrtool(dir, {"from-png", name, "OUT.SCR", "--force", "--dither", dither}).status,
                0);
      const double error = scrtool::seen_error(wanted, shown(dir, "OUT.SCR"));
      if (std::string(dither) == "floyd-steinberg") {
        EXPECT_LT(error, 3.5);
      }
      EXPECT_LT(error, banded / 1.5);
    }
    // The top rows of the red-to-blue keep their red, with no options.
    ASSERT_EQ(scrtool(dir, {"from-png", name, "OUT.SCR", "--force"}).status, 0);
    const scrtool::LinearImage out = scrtool::seen_from_afar(shown(dir, "OUT.SCR"));
    const scrtool::LinearImage want = scrtool::seen_from_afar(wanted);
    for (int y : {1, 20, 175, 330, 348}) {
      double error = 0;
      for (int x = 0; x < width; ++x) {
        error += scrtool::ciede2000(scrtool::to_lab(want.at(x, y)), scrtool::to_lab(out.at(x, y)));
      }
      EXPECT_LT(error / width, 6) << "row " << y;
    }
  }
}

TEST(Scrtool, PicturesOfOtherShapesKeepTheirShapes) {
  // A 16:9 picture: dark blue, a white square in the middle, red bands at either end.
  RgbImage wide = solid(1600, 900, {0, 0, 0xAA});
  fill(wide, 575, 225, 1025, 675, {0xFF, 0xFF, 0xFF});
  fill(wide, 0, 0, 200, 900, {0xAA, 0, 0});
  fill(wide, 1400, 0, 1600, 900, {0xAA, 0, 0});
  Workdir dir;
  dir.write("wide.png", png_of(wide));
  // The same as a JPEG under a PNG's name: the content tells what it is.
  dir.write("photo.png", jpeg_bytes(wide, 95));
  struct Case {
    std::string input;
    std::vector<std::string> options;
    int square_width, square_height;  // on the 640 x 350 screen
    bool red_at_left;
    int black_rows;  // at the top, from padding
  };
  // Crop keeps the middle 4:3 (1200 x 900); pad shows all of it in 640 x 263 about the
  // middle; stretch squeezes 1600 into 640. The screen shows 4:3, so a square is shown
  // square when it is 4/3 * 350/640 as many pixels high as wide.
  const std::vector<Case> cases = {
      {"wide.png", {}, 240, 175, false, 0},
      {"photo.png", {}, 240, 175, false, 0},
      {"wide.png", {"--fit", "crop"}, 240, 175, false, 0},
      {"wide.png", {"--fit", "pad"}, 180, 132, true, 43},
      {"wide.png", {"--fit", "stretch"}, 180, 175, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + (c.options.empty() ? "" : " " + c.options[1]));
    std::vector<std::string> args = {"from-png", c.input, "OUT.SCR", "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = scrtool(dir, args);
    ASSERT_EQ(run.status, 0) << run.standard_error;
    const scrtool::LinearImage out = shown(dir, "OUT.SCR");
    auto white = [&](int x, int y) { return out.at(x, y).g > 0.8f; };
    int across = 0, down = 0;
    for (int x = 0; x < width; ++x) across += white(x, height / 2);
    for (int y = 0; y < height; ++y) down += white(width / 2, y);
    EXPECT_NEAR(across, c.square_width, 2);
    EXPECT_NEAR(down, c.square_height, 2);
    const Linear left = out.at(3, height / 2);
    EXPECT_EQ(left.r > 0.3f && left.b < 0.1f, c.red_at_left);
    int black = 0;
    while (black < height &&
           out.at(width / 2, black).r + out.at(width / 2, black).g + out.at(width / 2, black).b ==
               0) {
      ++black;
    }
    EXPECT_EQ(black, c.black_rows);
  }
}

TEST(Scrtool, TallPicturesAreCroppedAboutTheirMiddle) {
  // 480 x 1280: crop keeps its middle 480 x 360, rows 460 to 819, all of them in the green
  // band (rows 440 to 839); red above it, blue below.
  RgbImage tall = solid(480, 1280, {0xAA, 0, 0});
  fill(tall, 0, 440, 480, 840, {0, 0xAA, 0});
  fill(tall, 0, 840, 480, 1280, {0, 0, 0xAA});
  Workdir dir;
  dir.write("tall.png", png_of(tall));
  dir.write("tall.jpg", jpeg_bytes(tall, 95));
  for (const std::string name : {"tall.png", "tall.jpg"}) {
    SCOPED_TRACE(name);
    const RunResult run = scrtool(dir, {"from-png", name, "OUT.SCR", "--force"});
    ASSERT_EQ(run.status, 0) << run.standard_error;
    const scrtool::LinearImage out = shown(dir, "OUT.SCR");
    int not_green = 0;
    for (const Linear& c : out.pixels) not_green += !(c.g > 0.3f && c.r < 0.1f && c.b < 0.1f);
    EXPECT_EQ(not_green, 0);
  }
}

TEST(Scrtool, CropsThatCutMuchAreToldWithWhatIsKept) {
  Workdir dir;
  struct Case {
    int w, h;
    std::vector<std::string> options;
    std::string note;  // the line on standard error, or "" for none
  };
  const std::vector<Case> cases = {
      // A panorama cut to a sixth of its width; a square icon losing its top and bottom rows.
      {3200,
       400,
       {},
       "3200 x 400; the 4:3 screen shows only its middle 533 x 400 (columns 1333 "
       "to 1865); --fit pad shows all of it"},
      {256,
       256,
       {},
       "256 x 256; the 4:3 screen shows only its middle 256 x 192 (rows 32 to 223); "
       "--fit pad shows all of it"},
      {1920,
       1080,
       {},
       "1920 x 1080; the 4:3 screen shows only its middle 1440 x 1080 (columns "
       "240 to 1679); --fit pad shows all of it"},
      // Photographs of about 4:3 lose a little, and a crop asked for is no surprise.
      {1200, 800, {}, ""},
      {1000, 800, {}, ""},
      {800, 600, {}, ""},
      {640, 350, {}, ""},
      {3200, 400, {"--fit", "crop"}, ""},
      // Tiny pictures cut by less than a row lose none whole.
      {1, 1, {}, ""},
      {2, 2, {}, ""},
      {3, 3, {}, ""},
      {4,
       4,
       {},
       "4 x 4; the 4:3 screen shows only its middle 4 x 3 (rows 1 to 3); --fit pad shows all of "
       "it"},
      {3200, 400, {"--fit", "pad"}, ""},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
    SCOPED_TRACE(name + (c.options.empty() ? "" : " " + c.options[1]));
    dir.write(name, png_of(solid(c.w, c.h, {0x20, 0x40, 0x60})));
    std::vector<std::string> args = {"from-png", name, "OUT.SCR", "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = scrtool(dir, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error,
              c.note.empty() ? "" : "scrtool: note: " + name + " is " + c.note + "\n");
  }
}

TEST(Scrtool, FourThreeOutputKeepsEachColour) {
  // Wide stripes of colours whose red and blue differ, each shown at 4:3 as it is: a swap of
  // red and blue (or of planes) shows in every stripe but the grey ones.
  Workdir dir;
  Picture picture;
  const std::array<int, 8> stripes = {4, 1, 6, 14, 2, 12, 9, 7};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.at(x, y) = static_cast<std::uint8_t>(stripes[x / 80]);
  }
  dir.put_picture(picture, "pic.scr");
  ASSERT_EQ(scrtool(dir, {"to-png", "pic.scr", "wide.png", "--aspect", "4:3"}).status, 0);
  int w = 0, h = 0;
  const std::vector<Rgb> rgb = read_png((dir.pc() / "wide.png").string(), w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  for (std::size_t i = 0; i < stripes.size(); ++i) {
    SCOPED_TRACE("stripe " + std::to_string(i));
    for (const int y : {0, 240, 479}) {
      EXPECT_EQ(rgb[static_cast<std::size_t>(y) * 640 + i * 80 + 40],
                display_colour(picture.palette[stripes[i]]));
    }
  }
}

TEST(Scrtool, RoundTripKeepsTheFileWhenThePaletteIsKept) {
  Workdir dir;
  const Picture picture = patterned_picture();
  dir.put_picture(picture, "pic.scr");
  ASSERT_EQ(scrtool(dir, {"to-png", "pic.scr", "pic.png"}).status, 0);
  const RunResult back = scrtool(dir, {"from-png", "pic.png", "back.scr", "--palette", "pic.scr"});
  ASSERT_EQ(back.status, 0) << back.standard_error;
  EXPECT_TRUE(dir.read("back.scr") == dir.read("pic.scr"));
}

TEST(Scrtool, PngShowsThePlanesInTheFilesOrder) {
  Workdir dir;
  Picture picture;  // the display's default palette
  // Attribute 4 (bit plane 2) shows red and attribute 2 (bit plane 1) green: a swap of the
  // file's second and third blocks would show them the other way round.
  for (int x = 0; x < 320; ++x) picture.at(x, 10) = 4;
  for (int x = 320; x < 640; ++x) picture.at(x, 10) = 2;
  picture.at(5, 20) = 8;
  picture.at(6, 20) = 1;
  dir.put_picture(picture, "pic.scr");
  ASSERT_EQ(scrtool(dir, {"to-png", "pic.scr", "pic.png"}).status, 0);
  int w = 0, h = 0;
  const std::vector<Rgb> rgb = read_png((dir.pc() / "pic.png").string(), w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 350);
  EXPECT_EQ(rgb[10 * 640 + 100], (Rgb{0xAA, 0, 0}));
  EXPECT_EQ(rgb[10 * 640 + 400], (Rgb{0, 0xAA, 0}));
  EXPECT_EQ(rgb[20 * 640 + 5], (Rgb{0x55, 0x55, 0x55}));
  EXPECT_EQ(rgb[20 * 640 + 6], (Rgb{0, 0, 0xAA}));
  EXPECT_EQ(rgb[0], (Rgb{0, 0, 0}));
}

TEST(Scrtool, FourThreeOutputIs640By480) {
  Workdir dir;
  dir.put_picture(patterned_picture(), "pic.scr");
  ASSERT_EQ(scrtool(dir, {"to-png", "pic.scr", "wide.png", "--aspect", "4:3"}).status, 0);
  int w = 0, h = 0;
  read_png((dir.pc() / "wide.png").string(), w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST(Scrtool, ShortFileReadsAsZerosAsTheLoaderDoes) {
  Workdir dir;
  const std::string full = patterned_picture().to_scr();
  dir.write("short.scr", full.substr(0, 28'016));
  ASSERT_EQ(scrtool(dir, {"to-png", "short.scr", "short.png"}).status, 0);
  const RunResult back =
      scrtool(dir, {"from-png", "short.png", "back.scr", "--palette", "short.scr"});
  ASSERT_EQ(back.status, 0);
  std::string expected = full.substr(0, 28'016);
  expected.resize(complete_file_size, '\0');
  EXPECT_TRUE(dir.read("back.scr") == expected);
}

// A palette is only taken from a file that holds all 16 registers (the rest would read as
// black); a picture cut short is converted as the editor loads it, and said to be short.
TEST(Scrtool, FilesCutShortGiveNoPaletteAndAreSaidToBeShort) {
  Workdir dir;
  const std::string full = patterned_picture().to_scr();
  write_png_of(dir, patterned_picture(), "in.png");
  struct Case {
    std::size_t kept;  // bytes of the picture the file holds
    std::vector<std::string> args;
    int status;
    std::string said;  // on standard error, or "" for nothing
    std::string written;
  };
  const std::vector<Case> cases = {
      {0, {"from-png", "in.png", "OUT.SCR", "--palette", "CUT.SCR"}, 1, "holds 0 bytes", ""},
      {10,
       {"from-png", "in.png", "OUT.SCR", "--palette", "CUT.SCR"},
       1,
       "scrtool: cannot take the palette of CUT.SCR: it holds 10 bytes, fewer than the 16 "
       "palette bytes a picture begins with\n",
       ""},
      {16, {"from-png", "in.png", "OUT.SCR", "--palette", "CUT.SCR"}, 0, "", "OUT.SCR"},
      {20,
       {"to-png", "CUT.SCR", "out.png"},
       0,
       "scrtool: note: CUT.SCR is 20 bytes, short of a complete picture's 112016; the rest "
       "reads as zeros, as the editor loads it\n",
       "out.png"},
      {complete_file_size, {"to-png", "CUT.SCR", "out.png"}, 0, "", "out.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " of " + std::to_string(c.kept) + " bytes");
    dir.write("CUT.SCR", full.substr(0, c.kept));
    std::filesystem::remove(dir.pc() / "OUT.SCR");
    std::filesystem::remove(dir.pc() / "out.png");
    const RunResult run = scrtool(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    if (c.said.ends_with("\n") || c.said.empty()) {
      EXPECT_EQ(run.standard_error, c.said);
    } else {
      EXPECT_NE(run.standard_error.find(c.said), std::string::npos) << run.standard_error;
    }
    EXPECT_EQ(dir.exists("OUT.SCR"), c.written == "OUT.SCR");
    EXPECT_EQ(dir.exists("out.png"), c.written == "out.png");
  }
}

TEST(Scrtool, SixteenDisplayColoursComeBackExactWithTheBestPalette) {
  Workdir dir;
  Picture picture;
  picture.palette = {0, 9, 18, 27, 36, 45, 54, 63, 7, 14, 21, 28, 35, 42, 49, 56};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.at(x, y) = static_cast<std::uint8_t>((x / 40 + y / 25) % 16);
  }
  write_png_of(dir, picture, "sixteen.png");
  const RunResult run = scrtool(dir, {"from-png", "sixteen.png", "out.scr"});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  const Picture out = Picture::from_scr(dir.read("out.scr"));
  ASSERT_EQ(dir.read("out.scr").size(), complete_file_size);
  // The same colour at every pixel, whatever attribute holds it.
  int wrong = 0;
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    wrong += out.palette[out.pixels[i]] != picture.palette[picture.pixels[i]];
  }
  EXPECT_EQ(wrong, 0);
}

// A PNG of the screen's size in at most 16 display colours is a picture already: the default
// to-png (RGB) and a grey PNG come back with every pixel in its colour, undithered, each colour
// on the register the default palette gives it where it has one. The sample, and a colour on
// a single pixel, are what a palette chosen for the look alone gave up.
// A picture of the screen's size and few colours, one of which no display colour is (only its
// green is off the adapter's levels), is no picture already: it is converted as any image is,
// every register a display colour and the off colour shown near what it was.
TEST(Scrtool, AFewColoursOneOfThemNoDisplayColourAreConverted) {
  Workdir dir;
  RgbImage image{width, height, std::vector<std::uint8_t>(std::size_t{3} * width * height, 0)};
  const std::array<std::uint8_t, 3> off = {0x55, 0x33, 0xAA};
  double green = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = width / 2; x < width; ++x) {
      std::copy(off.begin(), off.end(), image.rgb.begin() + 3 * (std::size_t{1} * y * width + x));
    }
  }
  dir.write("in.png", png_of(image));
  const RunResult run = scrtool(dir, {"from-png", "in.png", "out.scr"});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  const Picture out = Picture::from_scr(dir.read("out.scr"));
  for (const std::uint8_t colour : out.palette) EXPECT_LT(colour, 64);
  int off_pixels = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = width / 2; x < width; ++x) {
      const auto shown = display_colour(out.palette[out.at(x, y)]);
      green += scrtool::srgb_to_linear(shown.g);
      ++off_pixels;
    }
  }
  // The mean green of the right half, in linear light, is the off colour's, give or take a
  // dither's grain.
  EXPECT_NEAR(green / off_pixels, scrtool::srgb_to_linear(off[1]), 0.005);
}

TEST(Scrtool, RgbAndGreyPicturesOfDisplayColoursComeBackPixelForPixel) {
  const Picture sample = Picture::from_scr(read_file(FOURPLANE_SAMPLE));
  Picture one_pixel = patterned_picture();
  for (std::uint8_t& a : one_pixel.pixels) a = a == 5 ? 4 : a;
  one_pixel.at(321, 170) = 5;
  Picture greys;  // black, dark grey, light grey and white, in stripes
  greys.palette = {0, 56, 7, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) greys.at(x, y) = static_cast<std::uint8_t>((x / 9 + y / 7) % 4);
  }
  struct Case {
    const char* what;
    Picture picture;
    bool as_grey;
  };
  const std::vector<Case> cases = {
      {"the sample", sample, false},
      {"a colour on one pixel", one_pixel, false},
      {"greys as a grey PNG", greys, true},
  };
  const auto default_palette = Picture{}.palette;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    if (c.as_grey) {
      std::vector<std::uint8_t> values;
      for (const std::uint8_t a : c.picture.pixels) {
        values.push_back(display_colour(c.picture.palette[a]).r);
      }
      dir.write("in.png", grey_png(width, height, values));
    } else {
      write_png_of(dir, c.picture, "in.png");
    }
    const RunResult run = scrtool(dir, {"from-png", "in.png", "out.scr"});
    ASSERT_EQ(run.status, 0) << run.standard_error;
    const Picture out = Picture::from_scr(dir.read("out.scr"));
    int wrong = 0;
    std::set<std::uint8_t> used;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
      const std::uint8_t colour = c.picture.palette[c.picture.pixels[i]];
      wrong += display_colour(out.palette[out.pixels[i]]) != display_colour(colour);
      used.insert(colour);
    }
    EXPECT_EQ(wrong, 0) << "pixels of another colour";
    for (std::size_t a = 0; a < 16; ++a) {
      if (used.contains(default_palette[a])) {
        EXPECT_EQ(out.palette[a], default_palette[a]) << "register " << a;
      }
    }
  }
}

TEST(Scrtool, EveryDitherAndFitWritesACompletePicture) {
  Workdir dir;
  write_png_of(dir, patterned_picture(), "in.png");
  for (const char* dither : {"none", "floyd-steinberg", "ordered"}) {
    for (const char* fit : {"stretch", "crop", "pad"}) {
      SCOPED_TRACE(std::string(dither) + " " + fit);
      const RunResult run = scrtool(dir, {"from-png", "in.png", "out.scr", "--dither", dither,
                                          "--fit", fit, "--palette", "default", "--force"});
      ASSERT_EQ(run.status, 0) << run.standard_error;
      const std::string out = dir.read("out.scr");
      ASSERT_EQ(out.size(), complete_file_size);
      EXPECT_EQ(out.substr(0, 16),
                std::string("\0\1\2\3\4\5\x14\7\x38\x39\x3a\x3b\x3c\x3d\x3e\x3f", 16));
    }
  }
}

TEST(Scrtool, InfoTellsCompletenessPaletteAndCounts) {
  Workdir dir;
  Picture picture;
  picture.at(0, 0) = 15;
  picture.at(1, 0) = 15;
  dir.put_picture(picture, "pic.scr");
  dir.write("short.scr", picture.to_scr().substr(0, 100));
  dir.write("long.scr", picture.to_scr() + "xyz");
  const RunResult complete = scrtool(dir, {"info", "pic.scr"});
  EXPECT_EQ(complete.status, 0);
  EXPECT_NE(complete.standard_output.find("complete"), std::string::npos);
  EXPECT_NE(complete.standard_output.find("#FFFFFF"), std::string::npos);
  EXPECT_NE(complete.standard_output.find(std::to_string(640 * 350 - 2)), std::string::npos);
  EXPECT_NE(scrtool(dir, {"info", "short.scr"}).standard_output.find("short by 111916 bytes"),
            std::string::npos);
  EXPECT_NE(scrtool(dir, {"info", "long.scr"}).standard_output.find("longer by 3 bytes"),
            std::string::npos);
}

TEST(Scrtool, RefusalsNameTheFileAndWriteNothing) {
  Workdir dir;
  Picture bad = patterned_picture();
  bad.palette[7] = 64;
  dir.put_picture(bad, "bad.scr");
  dir.put_picture(patterned_picture(), "good.scr");
  write_png_of(dir, patterned_picture(), "in.png");
  dir.write("junk.png", "this is no PNG");
  dir.write("junk.jpg", std::string("\xff\xd8\xff\xe0 and then no JPEG at all"));
  dir.write("exists.scr", "keep me");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message_part;
    std::string not_written;
  };
  const std::vector<Case> cases = {
      {{"to-png", "bad.scr", "out.png"}, 1, "attribute 7", "out.png"},
      {{"to-png", "missing.scr", "out.png"}, 1, "missing.scr", "out.png"},
      {{"from-png", "junk.png", "out.scr"}, 1, "junk.png", "out.scr"},
      {{"from-png", "junk.jpg", "out.scr"}, 1, "cannot read junk.jpg: ", "out.scr"},
      {{"from-png", "missing.png", "out.scr"}, 1, "missing.png", "out.scr"},
      {{"from-png", "in.png", "out.scr", "--palette", "bad.scr"}, 1, "attribute 7", "out.scr"},
      {{"from-png", "in.png", "nodir/out.scr"}, 1, "nodir/out.scr", "nodir"},
      {{"from-png", "in.png", "out.scr", "--dither", "random"}, 2, "random", "out.scr"},
      {{"to-png", "good.scr", "out.png", "--indexed", "--aspect", "4:3"},
       2,
       "--indexed",
       "out.png"},
      {{"from-png", "in.png"}, 2, "OUT.SCR", "out.scr"},
      {{"convert", "a", "b"}, 2, "", "b"},
      {{"info", "missing.scr"}, 1, "missing.scr", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult run = scrtool(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.standard_error.find(c.message_part), std::string::npos) << run.standard_error;
    EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1)
        << run.standard_error;
    if (!c.not_written.empty()) {
      EXPECT_FALSE(dir.exists(c.not_written));
    }
  }
  // An existing file stays unless --force.
  const RunResult kept = scrtool(dir, {"from-png", "in.png", "exists.scr"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.standard_error.find("--force"), std::string::npos);
  EXPECT_EQ(dir.read("exists.scr"), "keep me");
  EXPECT_EQ(scrtool(dir, {"from-png", "in.png", "exists.scr", "--force"}).status, 0);
  EXPECT_EQ(dir.read("exists.scr").size(), complete_file_size);
  // No temporary files are left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.pc())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

// Names in scrtool's messages are quoted as the editor quotes them: controls escaped, so that a
// downloaded file's name cannot drive the terminal, and a long one cut with "...".
TEST(Scrtool, NamesInMessagesAreQuotedShortAndEscaped) {
  Workdir dir;
  const std::string odd = "photo\x1b]0;owned\x07\x1b[2J";
  const std::string long_name = std::string(240, 'b');
  dir.put_picture(patterned_picture(), "good.scr");
  dir.write(odd + ".png", "this is no PNG");
  dir.write(odd + ".out", "kept");
  dir.write(long_name + ".png", png_of(solid(100, 1000, {0x20, 0x40, 0x60})));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shown;  // each must appear in what is printed
  };
  const std::vector<Case> cases = {
      {{"info", odd + ".scr"}, {"cannot read photo\\x1b]0;owned\\x07\\x1b[2J.scr: "}},
      {{"info", "/nowhere/" + std::string(3000, 'd') + ".scr"},
       {"/nowhere/ddd", "ddd...ddd", "ddd.scr: No such file"}},
      {{"from-png", odd + ".png", "OUT.SCR"}, {"cannot read photo\\x1b", "not a PNG"}},
      {{"to-png", "good.scr", odd + ".out"}, {"\\x07\\x1b[2J.out exists"}},
      {{"from-png", "good.scr", odd + ".scr"}, {"is no name the editor can load"}},
      {{"from-png", long_name + ".png", "OUT.SCR", "--force"},
       {"bbb...bbb", "bbb.png is 100 x 1000"}},
      {{"info", std::string("\x1b[2J") + "../pc/good.scr"}, {"\\x1b[2J../pc/good.scr: "}},
  };
  std::filesystem::create_directory(dir.pc() / "\x1b[2J");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(&c - cases.data()));
    const RunResult run = scrtool(dir, c.args);
    const std::string said = run.standard_output + run.standard_error;
    EXPECT_TRUE(std::none_of(said.begin(), said.end(), [](char ch) {
      return (static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7f;
    })) << said;
    EXPECT_LT(run.standard_error.size(), 300u) << run.standard_error;
    for (const std::string& part : c.shown) {
      EXPECT_NE(said.find(part), std::string::npos) << said;
    }
  }
  EXPECT_EQ(dir.read(odd + ".out"), "kept");
}

// "-" as an output is no file anybody meant: to many tools it is standard output, which scrtool
// does not write. It is refused, saying how to name a file "-", and nothing is written.
TEST(Scrtool, DashAsTheOutputIsRefusedAndDotSlashDashIsAFile) {
  Workdir dir;
  dir.put_picture(patterned_picture(), "GOOD.SCR");
  ASSERT_EQ(scrtool(dir, {"to-png", "GOOD.SCR", "in.png"}).status, 0);
  const std::string refused = "scrtool: cannot write -: scrtool writes files, not standard output";
  // A PNG may be named ./-; a picture must have a name the editor can load, which that is not.
  const std::string png_hint = "; a file named - is given as ./-";
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"to-png", "GOOD.SCR", "-"}, refused + png_hint},
      {{"to-png", "GOOD.SCR", "-", "--indexed", "--force"}, refused + png_hint},
      {{"thumbnail", "GOOD.SCR", "-"}, refused + png_hint},
      {{"from-png", "in.png", "-", "--force"}, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult run = scrtool(dir, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.standard_error, c.said + "\n");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_FALSE(dir.exists("-"));
  }
  const RunResult named = scrtool(dir, {"to-png", "GOOD.SCR", "./-"});
  EXPECT_EQ(named.status, 0) << named.standard_error;
  EXPECT_EQ(dir.read("-"), dir.read("in.png"));
}

// A command line scrtool cannot take is answered in its parser's words, with what came from
// the command line quoted as names are: a value or an unknown option holding terminal or
// bidirectional controls, or a huge one, can neither drive the terminal nor flood it.
TEST(Scrtool, UsageErrorsQuoteWhatTheCommandLineGave) {
  Workdir dir;
  const std::string controls = "x\x1b]0;owned\x07\x1b[2J";
  const std::string controls_shown = "x\\x1b]0;owned\\x07\\x1b[2J";
  const std::string turned = "x\xe2\x80\xaegnp.scr";  // a right-to-left override
  const std::string huge(3000, 'h');
  const std::string huge_shown = std::string(20, 'h') + "..." + std::string(40, 'h');
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shown;  // each must appear in what is printed
    std::size_t longest = 200;       // what is printed, at most
  };
  std::vector<Case> cases = {
      {{"to-png", "a.scr", "b.png", controls}, {"not expected: " + controls_shown + " ("}},
      {{"to-png", "a.scr", "b.png", "--bogus=" + controls},
       {"not expected: --bogus=" + controls_shown + " ("}},
      {{"from-png", "a.png", "B.SCR", "--dither", controls},
       {"--dither: " + controls_shown + " not in {none,floyd-steinberg,ordered}"}},
      {{"from-png", "a.png", "B.SCR", "--fit=" + turned},
       {"--fit: x\\xe2\\x80\\xaegnp.scr not in {stretch,crop,pad}"}},
      {{"thumbnail", "a.scr", "b.png", "--size=9" + controls},
       {"--size: ", "9" + controls_shown, "not in range 4"}},
      {{"info", "a.scr", huge}, {"not expected: " + huge_shown + " ("}},
      {{"to-png", "a.scr", "b.png", "--aspect=" + huge}, {"--aspect: " + huge_shown + " not in"}},
  };
  // A glob where one name was meant: thousands of long names, each one CLI11 repeats.
  std::vector<std::string> many = {"to-png", "a.scr", "b.png"};
  for (int i = 0; i < 5000; ++i)
    many.push_back("/home/someone/Pictures/" + std::string(40, 'p') + "/" + std::to_string(i) +
                   ".png");
  const std::string many_shown = "not expected: /home/someone/Pictur..." + std::string(31, 'p') +
                                 "/4999.png /home/someone/Pictur";
  cases.push_back({many, {many_shown, "... (see"}, 500});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases.data()));
    const RunResult run = scrtool(dir, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(std::none_of(run.standard_error.begin(), run.standard_error.end(), [](char ch) {
      return (static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7f;
    })) << run.standard_error;
    EXPECT_EQ(run.standard_error.find("\xe2\x80\xae"), std::string::npos);
    EXPECT_LT(run.standard_error.size(), c.longest) << run.standard_error;
    for (const std::string& part : c.shown) {
      EXPECT_NE(run.standard_error.find(part), std::string::npos) << run.standard_error;
    }
    EXPECT_TRUE(run.standard_error.ends_with(" (see scrtool --help)\n")) << run.standard_error;
  }
}

TEST(Scrtool, OnlyOrdinaryFilesAreReadAndReplaced) {
  Workdir dir;
  write_png_of(dir, patterned_picture(), "in.png");
  dir.put_picture(patterned_picture(), "good.scr");
  dir.write("KEEP.SCR", "keep me");
  const auto pc = dir.pc();
  ASSERT_EQ(mkfifo((pc / "fifo.png").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((pc / "fifo.scr").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((pc / "FIFO.SCR").c_str(), 0644), 0);
  std::filesystem::create_directory(pc / "DIR.SCR");
  std::filesystem::create_symlink("/dev/null", pc / "NULL.SCR");
  std::filesystem::create_symlink("KEEP.SCR", pc / "LINK.SCR");
  // A PNG under a .scr name, so that it may be named as input and output at once.
  std::filesystem::copy_file(pc / "in.png", pc / "SELF.SCR");
  std::filesystem::create_hard_link(pc / "SELF.SCR", pc / "TWIN.SCR");
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(mknod((pc / "DEV.SCR").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  struct Case {
    std::vector<std::string> args;
    std::string message_part;
  };
  std::vector<Case> cases = {
      {{"from-png", "fifo.png", "OUT.SCR"}, "fifo.png: it is a FIFO"},
      {{"info", "fifo.scr"}, "fifo.scr: it is a FIFO"},
      {{"to-png", "fifo.scr", "out.png"}, "fifo.scr: it is a FIFO"},
      {{"from-png", "in.png", "OUT.SCR", "--palette", "fifo.scr"}, "fifo.scr: it is a FIFO"},
      {{"info", "DIR.SCR"}, "DIR.SCR: it is a directory"},
      {{"from-png", "in.png", "DIR.SCR"}, "DIR.SCR: it is a directory"},
      {{"from-png", "in.png", "DIR.SCR", "--force"}, "DIR.SCR: it is a directory"},
      {{"from-png", "in.png", "FIFO.SCR", "--force"}, "FIFO.SCR: it is a FIFO"},
      {{"from-png", "in.png", "NULL.SCR", "--force"}, "NULL.SCR: it is a symbolic link"},
      {{"from-png", "in.png", "LINK.SCR", "--force"}, "LINK.SCR: it is a symbolic link"},
      {{"from-png", "SELF.SCR", "SELF.SCR", "--force"}, "SELF.SCR: it is the input SELF.SCR"},
      {{"from-png", "SELF.SCR", "TWIN.SCR", "--force"}, "TWIN.SCR: it is the input SELF.SCR"},
      {{"from-png", "in.png", "good.scr", "--palette", "good.scr", "--force"},
       "good.scr: it is the input good.scr"},
      {{"to-png", "good.scr", "good.scr", "--force"}, "good.scr: it is the input good.scr"},
  };
  if (root) {
    cases.push_back({{"from-png", "in.png", "DEV.SCR", "--force"}, "DEV.SCR: it is a character"});
    cases.push_back({{"info", "DEV.SCR"}, "DEV.SCR: it is a character device"});
  }
  const std::string self_before = dir.read("SELF.SCR");
  const std::string good_before = dir.read("good.scr");
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& arg : c.args) command += arg + " ";
    SCOPED_TRACE(command);
    const RunResult run = scrtool(dir, c.args);
    EXPECT_EQ(run.status, 1);  // at once: a wait would end in timeout's 124
    EXPECT_NE(run.standard_error.find(c.message_part), std::string::npos) << run.standard_error;
    EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1);
  }
  // Every entry is as it was.
  struct stat info {};
  ASSERT_EQ(lstat((pc / "FIFO.SCR").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(pc / "NULL.SCR"));
  EXPECT_TRUE(std::filesystem::is_symlink(pc / "LINK.SCR"));
  EXPECT_EQ(dir.read("KEEP.SCR"), "keep me");
  EXPECT_TRUE(std::filesystem::is_directory(pc / "DIR.SCR"));
  EXPECT_TRUE(std::filesystem::is_empty(pc / "DIR.SCR"));
  EXPECT_EQ(dir.read("SELF.SCR"), self_before);
  EXPECT_EQ(dir.read("good.scr"), good_before);
  if (root) {
    ASSERT_EQ(lstat((pc / "DEV.SCR").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
  EXPECT_FALSE(dir.exists("OUT.SCR"));
  EXPECT_FALSE(dir.exists("out.png"));
  // An input reached through a symbolic link is an ordinary file, and read.
  std::filesystem::create_symlink("in.png", pc / "link.png");
  EXPECT_EQ(scrtool(dir, {"from-png", "link.png", "OUT.SCR"}).status, 0);
}

TEST(Scrtool, InfoOnAnythingButAPictureSaysWhatItIs) {
  Workdir dir;
  write_png_of(dir, patterned_picture(), "in.png");
  dir.write("photo.jpg", jpeg_bytes(solid(64, 48, {1, 2, 3}), 80));
  dir.write("notes.txt", "Shopping list: eggs, flour, more eggs\n");
  Picture bad = patterned_picture();
  bad.palette[7] = 64;
  dir.put_picture(bad, "bad.scr");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"in.png", "in.png is a PNG image, not a .scr picture"},
      {"photo.jpg", "photo.jpg is a JPEG image, not a .scr picture"},
      {"notes.txt", "notes.txt is not a .scr picture: the palette byte of attribute 0 is 83"},
      {"bad.scr", "bad.scr is not a .scr picture: the palette byte of attribute 7 is 64"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    const RunResult run = scrtool(dir, {"info", name});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standard_error.find(message), std::string::npos) << run.standard_error;
    EXPECT_EQ(run.standard_output, "");
  }
}

TEST(Scrtool, NamesTheEditorCannotLoadAreRefusedWithOneItCan) {
  Workdir dir;
  write_png_of(dir, patterned_picture(), "in.png");
  // The editor appends ".scr" to a DOS name of up to 8 characters that it is typed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SUNSET_fl.SCR", "SUNSET_F.SCR"},
      {"toolongname.scr", "TOOLONGN.SCR"},
      {"out", "OUT.SCR"},
      {"out.png", "OUT.SCR"},
      {"a b.scr", "AB.SCR"},
      {"pic.tar.scr", "PIC.SCR"},
      {"con.scr", "PICTURE.SCR"},
      {"+++.scr", "PICTURE.SCR"},
      {"x.scrx", "X.SCR"},
      {"back\\sl.scr", "BACKSL.SCR"},
  };
  for (const auto& [name, suggestion] : cases) {
    SCOPED_TRACE(name);
    const RunResult run = scrtool(dir, {"from-png", "in.png", name});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.standard_error.find(name + " is no name the editor can load"), std::string::npos)
        << run.standard_error;
    EXPECT_NE(run.standard_error.find("try " + suggestion), std::string::npos)
        << run.standard_error;
    EXPECT_FALSE(dir.exists(name));
    // The suggestion itself is taken.
    const RunResult again = scrtool(dir, {"from-png", "in.png", suggestion, "--force"});
    EXPECT_EQ(again.status, 0) << again.standard_error;
  }
  // Names it can load, in either case, with a directory before them (none of them standing
  // already in another case, as PIC.SCR does now).
  std::filesystem::create_directory(dir.pc() / "sub dir");
  for (const std::string name : {"lower.scr", "PIC2.SCR", "A_B-C~1.Scr", "sub dir/12345678.scr"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(scrtool(dir, {"from-png", "in.png", name}).status, 0);
    EXPECT_TRUE(dir.exists(name));
  }
}

// The editor matches a name whatever its case, an upper-case entry first, so a picture written
// beside a file of its name in another case would be one it never loads. That is refused,
// naming the file the editor would load; with --force that file is replaced, under its name as
// it stands, and the editor then loads the new picture by the name asked for.
TEST(Scrtool, ANameThatStandsInAnotherCaseIsThatFileReplacedOnlyWithForce) {
  struct Case {
    std::vector<std::string> there;  // files there before, each holding the old picture
    std::string asked;
    std::string loaded;  // the file the editor loads for the name asked
  };
  const std::vector<Case> cases = {
      {{"OUT.SCR"}, "out.scr", "OUT.SCR"},
      {{"Out.Scr"}, "out.scr", "Out.Scr"},
      {{"Out.Scr"}, "OUT.SCR", "Out.Scr"},
      {{"OUT.SCR", "out.scr"}, "out.scr", "OUT.SCR"},
      {{"sub/OUT.SCR"}, "sub/out.scr", "sub/OUT.SCR"},
  };
  const std::string old_picture = patterned_picture().to_scr();
  Picture fresh;  // in the default palette, which comes back as it is
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) fresh.at(x, y) = static_cast<std::uint8_t>((x / 40) % 16);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked + " with " + c.there.front() + " there");
    Workdir dir;
    std::filesystem::create_directory(dir.pc() / "sub");
    write_png_of(dir, fresh, "in.png");
    for (const std::string& name : c.there) dir.write(name, old_picture);
    auto only_old_files_there = [&] {
      for (const std::string& name : c.there) {
        if (name != c.loaded) {
          EXPECT_TRUE(dir.read(name) == old_picture) << name;
        }
      }
      if (std::find(c.there.begin(), c.there.end(), c.asked) == c.there.end()) {
        EXPECT_FALSE(dir.exists(c.asked));
      }
    };
    const RunResult refused = scrtool(dir, {"from-png", "in.png", c.asked});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.standard_error.find("the editor would load " + c.loaded + " for that name"),
              std::string::npos)
        << refused.standard_error;
    EXPECT_NE(refused.standard_error.find("use --force to replace " + c.loaded), std::string::npos);
    EXPECT_TRUE(dir.read(c.loaded) == old_picture);
    only_old_files_there();

    const RunResult forced = scrtool(dir, {"from-png", "in.png", c.asked, "--force"});
    EXPECT_EQ(forced.status, 0) << forced.standard_error;
    EXPECT_NE(forced.standard_error.find("wrote " + c.loaded), std::string::npos)
        << forced.standard_error;
    EXPECT_TRUE(dir.read(c.loaded) == fresh.to_scr());
    only_old_files_there();
    // The editor, given the name asked for, shows the new picture.
    const std::string typed = c.asked.substr(0, c.asked.size() - 4);
    const RunResult run = run_headless(dir, typed + "<Enter><Enter>" + capture + "g");
    EXPECT_TRUE(run.ended_without_a_report()) << run.standard_error;
    EXPECT_TRUE(dir.captured(1).pixels == fresh.pixels);
  }
}

TEST(Scrtool, OversizedImageIsRefused) {
  Workdir dir;
  // A well-formed PNG header (its checksum right, so libpng reads it) claiming 20,000 x 10
  // pixels is refused by the size check before anything is decoded.
  std::string ihdr =
      std::string("IHDR", 4) + std::string("\0\0\x4e\x20\0\0\0\x0a\x08\x02\0\0\0", 13);
  const std::uint32_t crc = crc32_of(ihdr);
  const std::string header = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0d", 4) +
                             ihdr + big_endian(crc) + std::string("\0\0\0\0IDAT", 8) +
                             big_endian(crc32_of("IDAT")) + std::string("\0\0\0\0IEND", 8) +
                             big_endian(crc32_of("IEND"));
  dir.write("huge.png", header);
  const RunResult run = scrtool(dir, {"from-png", "huge.png", "out.scr"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.standard_error.find("huge.png is 20000 x 10 pixels"), std::string::npos)
      << run.standard_error;
  EXPECT_FALSE(dir.exists("out.scr"));
  // The same in a JPEG's frame header.
  std::string jpeg = jpeg_bytes(solid(64, 48, {10, 20, 30}), 90);
  const std::size_t sof = jpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = '\x4e';  // the height's two bytes: 20,000
  jpeg[sof + 6] = '\x20';
  dir.write("huge.jpg", jpeg);
  const RunResult tall = scrtool(dir, {"from-png", "huge.jpg", "out.scr"});
  EXPECT_EQ(tall.status, 1);
  EXPECT_NE(tall.standard_error.find("huge.jpg is 64 x 20000 pixels"), std::string::npos)
      << tall.standard_error;
  EXPECT_FALSE(dir.exists("out.scr"));
}

// A thumbnail is the picture as a monitor showed it: 4:3, area-averaged in linear light.
TEST(Scrtool, ThumbnailShowsThePictureAtFourThreeWithinItsSize) {
  Workdir dir;
  Picture picture;
  // The display's default palette, but for attribute 4: bright red (display colour 36), so
  // that the thumbnail shows the picture's own registers, not the default ones.
  picture.palette[4] = 36;
  // A white band over the top quarter; below it red on the left and, on the right, black and
  // white pixels in a checkerboard, which seen from afar is half the light of white.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.at(x, y) = y < height / 4 ? 15 : x < width / 2 ? 4 : (x + y) % 2 ? 15 : 0;
    }
  }
  dir.put_picture(picture, "pic.scr");
  struct Case {
    int size, width, height;
  };
  for (const Case& c : std::vector<Case>{
           {256, 256, 192}, {128, 128, 96}, {130, 130, 98}, {1024, 640, 480}, {4, 4, 3}}) {
    SCOPED_TRACE(c.size);
    const RunResult run =
        scrtool(dir, {"thumbnail", "--size", std::to_string(c.size), "pic.scr", "pic.png"});
    ASSERT_EQ(run.status, 0) << run.standard_error;
    int w = 0, h = 0;
    const std::vector<Rgb> rgb = read_png((dir.pc() / "pic.png").string(), w, h);
    std::filesystem::remove(dir.pc() / "pic.png");
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    if (c.size < 128) continue;
    auto at = [&](double x, double y) {
      return rgb[static_cast<std::size_t>(y * h) * w + static_cast<std::size_t>(x * w)];
    };
    EXPECT_EQ(at(0.5, 0.2), (Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(at(0.25, 0.3), (Rgb{0xFF, 0, 0}));
    if (c.width > width / 2) continue;  // too fine for the checkerboard to blend
    // Half of white's light is 188 in sRGB; averaging sRGB values would give 128.
    const Rgb grey = at(0.75, 0.7);
    EXPECT_NEAR(grey.r, 188, 1);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
  }
}

// A file manager caches what it gets: a file that is no whole picture gets no thumbnail (the
// empty file some file managers hand over stays as it was), and none makes it wait.
TEST(Scrtool, ThumbnailIsMadeOnlyOfAWholePicture) {
  Workdir dir;
  const std::string full = patterned_picture().to_scr();
  const std::size_t limit = std::size_t{1} << 20;
  Picture bad = patterned_picture();
  bad.palette[7] = 64;
  dir.put_picture(bad, "bad.scr");
  dir.write("pic.scr", full);
  dir.write("padded.scr", full + std::string(128, '\x1a'));  // a transfer's padding
  dir.write("limit.scr", full + std::string(limit - full.size(), '\0'));
  dir.write("empty.scr", "");
  dir.write("cut.scr", full.substr(0, full.size() - 1));
  dir.write("over.scr", full + std::string(limit + 1 - full.size(), '\0'));
  dir.write("program.scr", "MZ" + full.substr(2));  // a Windows screen saver
  write_png_of(dir, patterned_picture(), "image.scr");
  const auto pc = dir.pc();
  dir.write("sparse.scr", "");
  std::filesystem::resize_file(pc / "sparse.scr", std::uintmax_t{1} << 32);  // no disk used
  ASSERT_EQ(mkfifo((pc / "fifo.scr").c_str(), 0644), 0);
  std::filesystem::create_directory(pc / "dir.scr");
  dir.write("given.png", "");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message_part;
  };
  const std::vector<Case> cases = {
      {{"pic.scr"}, 0, ""},
      {{"padded.scr"}, 0, ""},
      {{"limit.scr"}, 0, ""},
      {{"empty.scr"}, 1, "empty.scr is 0 bytes, short of a complete picture's 112016"},
      {{"cut.scr"}, 1, "cut.scr is 112015 bytes, short of"},
      {{"over.scr"}, 1, "over.scr is 1048577 bytes, far more than a picture's 112016"},
      {{"sparse.scr"}, 1, "sparse.scr is 4294967296 bytes, far more than"},
      {{"program.scr"}, 1, "the palette byte of attribute 0 is 77"},
      {{"bad.scr"}, 1, "the palette byte of attribute 7 is 64"},
      {{"image.scr"}, 1, "image.scr is a PNG image"},
      {{"fifo.scr"}, 1, "fifo.scr: it is a FIFO"},
      {{"dir.scr"}, 1, "dir.scr: it is a directory"},
      {{"missing.scr"}, 1, "missing.scr"},
      {{"--size", "3", "pic.scr"}, 2, "--size"},
      {{"--size", "big", "pic.scr"}, 2, "--size"},
  };
  for (const std::string out : {"out.png", "given.png"}) {
    for (const Case& c : cases) {
      std::vector<std::string> args = {"thumbnail", "--force"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.push_back(out);
      SCOPED_TRACE(c.args.back() + " to " + out);
      const RunResult run = scrtool(dir, args);
      EXPECT_EQ(run.status, c.status);  // at once: a wait would end in timeout's 124
      if (c.status == 0) {
        int w = 0, h = 0;
        read_png((pc / out).string(), w, h);
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 192);
        dir.write("given.png", "");
        std::filesystem::remove(pc / "out.png");
        continue;
      }
      EXPECT_NE(run.standard_error.find(c.message_part), std::string::npos) << run.standard_error;
      EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1);
      if (out == "out.png") {
        EXPECT_FALSE(dir.exists(out));
      } else {
        EXPECT_EQ(dir.read(out), "");
      }
    }
  }
  // Nothing else is left behind, not even a temporary file.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(pc)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names.count("out.png"), 0u);
  for (const std::string& name : names) EXPECT_NE(name[0], '.') << name;
}

}  // namespace
}  // namespace fourplane_test

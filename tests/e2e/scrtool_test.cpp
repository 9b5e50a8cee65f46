// scrtool as a user meets it: conversions both ways, what info tells, and refusals that
// leave nothing written.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

RunResult scrtool(const Workdir& dir, const std::vector<std::string>& args) {
  return run_binary(SCRTOOL_BINARY, dir, args);
}

// An RGB image written as PNG through a .scr picture shown at square pixels.
void write_png_of(const Workdir& dir, const Picture& picture, const std::string& name) {
  dir.put_picture(picture, "source.scr");
  ASSERT_EQ(scrtool(dir, {"to-png", "source.scr", name}).status, 0);
  std::filesystem::remove(dir.pc() / "source.scr");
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
      {{"from-png", "missing.png", "out.scr"}, 1, "missing.png", "out.scr"},
      {{"from-png", "in.png", "out.scr", "--palette", "bad.scr"}, 1, "attribute 7", "out.scr"},
      {{"from-png", "in.png", "nodir/out.scr"}, 1, "nodir/out.scr", "nodir"},
      {{"from-png", "in.png", "out.scr", "--dither", "random"}, 2, "random", "out.scr"},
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

TEST(Scrtool, OversizedImageIsRefused) {
  Workdir dir;
  // A PNG header claiming 20,000 x 10 pixels is refused before anything is decoded.
  const std::string header =
      std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) +
      std::string("\0\0\x4e\x20\0\0\0\x0a\x08\x02\0\0\0", 13) + std::string("\0\0\0\0", 4);
  dir.write("huge.png", header);
  const RunResult run = scrtool(dir, {"from-png", "huge.png", "out.scr"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.standard_error.find("huge.png"), std::string::npos) << run.standard_error;
  EXPECT_FALSE(dir.exists("out.scr"));
}

}  // namespace
}  // namespace fourplane_test

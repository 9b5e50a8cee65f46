// Loading a picture file, seen through the captures: the palette record, the plane order,
// short and long files, and what is never done to the file.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

// Zeros in the palette record as well as in the planes, so it is also what a capture gives after
// an empty file was loaded.
std::string blank_file() {
  return std::string(complete_file_size, '\0');
}

TEST(Loader, CompletePictureComesBackByteForByteAndStaysUnchanged) {
  Workdir dir;
  const std::string file = patterned_picture().to_scr();
  dir.write("EGASCRNA.SCR", file);
  const RunResult run = run_headless(dir, load_default + capture + "g");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.count("capture SNAP0001.SCR"), 1);
  EXPECT_TRUE(dir.read("SNAP0001.SCR") == file) << "capture differs from the loaded file";
  EXPECT_TRUE(dir.read("EGASCRNA.SCR") == file) << "the picture file was changed";
}

TEST(Loader, CapturedPngShowsThePaletteColours) {
  Workdir dir;
  const Picture picture = patterned_picture();
  dir.put_picture(picture);
  run_headless(dir, load_default + capture + "g");
  int w = 0, h = 0;
  const std::vector<Rgb> rgb = read_png((dir.pc() / "SNAP0001.PNG").string(), w, h);
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  // The four corners and one inner pixel catch swapped or shifted axes. The image is stored row by
  // row: (321, 177) is entry 177 * 640 + 321 = 113,601.
  for (const auto& [x, y] : {std::pair{0, 0}, {639, 0}, {0, 349}, {639, 349}, {321, 177}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(rgb[y * width + x], display_colour(picture.palette[picture.at(x, y)]));
  }
}

// Pins the file layout: 16 palette bytes, then four blocks of 28,000 bytes (350 rows of 80) for
// planes 0, 2, 1 and 3 in that order. A bit set in plane n adds 1 << n to the pixel's attribute,
// so the second block gives 4 and the third 2.
TEST(Loader, EachFileByteLandsOnItsPixelsAndPlane) {
  struct Case {
    const char* what;
    std::size_t first, last;  // file bytes set to value
    std::uint8_t value;
    int x, y, attribute;  // a pixel to check
    int lit_pixels;       // how many pixels are not attribute 0
  };
  // The highest bit of a byte is its leftmost pixel. Byte 95 is 16 + 79, the last of row 0, and
  // its lowest bit is pixel 79 * 8 + 7 = 639.
  const std::vector<Case> cases = {
      {"first byte of plane 0", 16, 16, 0x80, 0, 0, 1, 1},
      {"end of row 0 in plane 0", 95, 95, 0x01, 639, 0, 1, 1},
      {"last byte of plane 0", 28'015, 28'015, 0x01, 639, 349, 1, 1},
      {"second block is plane 2", 28'016, 56'015, 0xFF, 100, 100, 4, width * height},
      {"third block is plane 1", 56'016, 84'015, 0xFF, 7, 300, 2, width * height},
      {"last byte of plane 3", 112'015, 112'015, 0x01, 639, 349, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    std::string file = blank_file();
    const Picture defaults;
    // Fills bytes 0 to 15 only. The cases start at byte 16 or later, so they leave this palette
    // alone.
    std::copy(defaults.palette.begin(), defaults.palette.end(), file.begin());
    for (std::size_t i = c.first; i <= c.last; ++i) file[i] = static_cast<char>(c.value);
    dir.write("EGASCRNA.SCR", file);
    run_headless(dir, load_default + capture + "g");
    const Picture shown = dir.captured();
    EXPECT_EQ(shown.at(c.x, c.y), c.attribute);
    // Counting the lit pixels shows that the bytes reached no other place than the one checked
    // above.
    EXPECT_EQ(std::count_if(shown.pixels.begin(), shown.pixels.end(), [](int a) { return a != 0; }),
              c.lit_pixels);
  }
}

TEST(Loader, ShortFilesReadAsZerosPastTheirEnd) {
  const std::string full = patterned_picture().to_scr();
  // The cuts fall after the palette, four bytes into plane 0, exactly after plane 0, and inside
  // the last block, which starts at 84,016.
  for (const std::size_t length : {16u, 20u, 28'016u, 100'000u}) {
    SCOPED_TRACE(length);
    Workdir dir;
    dir.write("EGASCRNA.SCR", full.substr(0, length));
    const RunResult run = run_headless(dir, load_default + capture + "g");
    EXPECT_EQ(run.status, 0);
    std::string expected = full.substr(0, length);
    expected.resize(complete_file_size, '\0');
    EXPECT_TRUE(dir.read("SNAP0001.SCR") == expected);
    EXPECT_EQ(dir.read("EGASCRNA.SCR").size(), length) << "the picture file was lengthened";
  }
}

TEST(Loader, LongFileRestIsIgnored) {
  Workdir dir;
  const std::string full = patterned_picture().to_scr();
  // The extra bytes are not zero, so they would show in the capture if they were loaded.
  dir.write("EGASCRNA.SCR", full + std::string(5000, '\x7f'));
  run_headless(dir, load_default + capture + "g");
  EXPECT_TRUE(dir.read("SNAP0001.SCR") == full);
  EXPECT_EQ(dir.read("EGASCRNA.SCR").size(), full.size() + 5000);
}

TEST(Loader, MissingPictureIsCreatedEmptyAndShowsBlack) {
  Workdir dir;
  const RunResult run = run_headless(dir, "Sunset<Enter><Enter>" + capture + "g");
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(dir.exists("SUNSET.SCR"));
  // The typed name is put in upper case and given its extension, and the new file stays at zero
  // bytes although a whole picture was read from it.
  EXPECT_EQ(dir.read("SUNSET.SCR"), "");
  EXPECT_TRUE(dir.read("SNAP0001.SCR") == blank_file());
}

TEST(Loader, NameMatchesAnExistingFileWhateverItsCase) {
  Workdir dir;
  const std::string file = patterned_picture().to_scr();
  dir.write("sunset.scr", file);
  run_headless(dir, "SunSet<Enter><Enter>" + capture + "g");
  // Where file names are case-sensitive, this shows that the existing file was opened and no
  // second one created beside it.
  EXPECT_FALSE(dir.exists("SUNSET.SCR"));
  EXPECT_TRUE(dir.read("SNAP0001.SCR") == file);
}

TEST(Loader, PaletteByteAbove63EndsAtThatAttributeWithPlanesNotLoaded) {
  Workdir dir;
  Picture picture = patterned_picture();
  // 64 is the first value past the allowed range. Standing at attribute 10, it leaves ten entries
  // before it that are already set when the load fails.
  picture.palette[10] = 64;
  dir.put_picture(picture);
  // The capture is taken while the report waits for its key.
  const RunResult run = run_headless(dir, load_default + capture + "x");
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(run.reports("Illegal function call"));
  const Picture shown = dir.captured();
  const Picture defaults;
  for (int a = 0; a < 16; ++a) {
    // Entries 0 to 9 come from the file; 10 to 15 keep their defaults, because the palette is set
    // one attribute at a time and stops at the bad one.
    EXPECT_EQ(shown.palette[a], a < 10 ? picture.palette[a] : defaults.palette[a]) << a;
  }
  // Only the report's text stands on the black screen.
  EXPECT_TRUE(std::all_of(shown.pixels.begin(), shown.pixels.end(),
                          [](int p) { return p == 0 || p == 15; }));
  EXPECT_EQ(shown.at(320, 300), 0);
}

TEST(Loader, NamesTheRecordFilesRefuse) {
  struct Case {
    std::string typed;
    std::string message;
  };
  // The program adds .SCR itself, so a typed extension is refused; "abcdefghi" is one character
  // over the eight DOS allows, and "con" is a device name. Both kinds of slash separate
  // directories, so a missing one gives the path error instead.
  const std::vector<Case> cases = {
      {"pic.scr", "Bad file name"},     {"abcdefghi", "Bad file name"},
      {"a*b", "Bad file name"},         {"con", "Bad file name"},
      {"nodir\\pic", "Path not found"}, {"nodir/pic", "Path not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Workdir dir;
    const RunResult run = run_headless(dir, c.typed + "<Enter><Enter><Enter>");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.reports(c.message)) << run.standard_error;
    EXPECT_NE(run.standard_error.find(c.message + " in line "), std::string::npos);
  }
}

TEST(Loader, NameInASubdirectoryIsFound) {
  Workdir dir;
  std::filesystem::create_directory(dir.pc() / "Art");
  const std::string file = patterned_picture().to_scr();
  dir.write("Art/moon.scr", file);
  // The directory and the file are both matched whatever their case, and the typed backslash works
  // as the separator.
  run_headless(dir, "art\\MOON<Enter><Enter>" + capture + "g");
  EXPECT_TRUE(dir.read("SNAP0001.SCR") == file);
}

}  // namespace
}  // namespace fourplane_test

// ZOOM Edit Mode as a user meets it: the view it lays out on page 1 (captured while it is
// shown), the scratch file, the paint steps in both pen modes and the two ways out.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

constexpr int block_size = 41;
constexpr int start_column = 20, start_row = 21;

// The zoom view of a block taken at (x, y): black page, the full-size copy at (50, 50), grid
// lines of attribute 8, each cell showing its pixel's attribute (8 shows as 0). The layout's
// numbers are written out here on purpose, as an oracle independent of zoom/zoom_layout.h.
Picture zoom_view(const Picture& picture, int x, int y) {
  Picture view;
  view.palette = picture.palette;
  for (int m = 0; m <= 41; ++m) {
    for (int t = 100; t <= 428; ++t) view.at(t, 4 + 8 * m) = 8;
    for (int t = 4; t <= 332; ++t) view.at(100 + 8 * m, t) = 8;
  }
  for (int j = 0; j < block_size; ++j) {
    for (int i = 0; i < block_size; ++i) {
      const std::uint8_t a = picture.at(x + i, y + j);
      view.at(50 + i, 50 + j) = a;
      for (int cy = 5; cy <= 11; ++cy) {
        for (int cx = 101; cx <= 107; ++cx) view.at(cx + 8 * i, cy + 8 * j) = a == 8 ? 0 : a;
      }
    }
  }
  return view;
}

std::string block_bytes(const Picture& picture, int x, int y) {
  std::string bytes;
  for (int j = 0; j < block_size; ++j) {
    for (int i = 0; i < block_size; ++i)
      bytes.push_back(static_cast<char>(picture.at(x + i, y + j)));
  }
  return bytes;
}

TEST(ZoomEdit, EntryLaysOutTheViewAndWritesTheScratchFile) {
  struct Case {
    std::string moves;
    int x, y;
  };
  // The start position, and the farthest the zoom guard admits (y is always odd).
  for (const Case& c : {Case{"", 320, 175}, Case{"<Right*135><Down*58>", 590, 291}}) {
    SCOPED_TRACE(c.moves);
    Workdir dir;
    const Picture picture = patterned_picture();
    dir.put_picture(picture);
    const RunResult run =
        run_headless(dir, load_default + c.moves + "z" + capture + "s" + capture + "g");
    EXPECT_TRUE(run.ended_without_a_report()) << run.standard_error;
    const Picture shown = dir.captured(1);
    EXPECT_EQ(shown.palette, picture.palette);
    EXPECT_TRUE(same_pixels(shown, zoom_view(picture, c.x, c.y)));
    EXPECT_TRUE(dir.read("ZOOM") == block_bytes(picture, c.x, c.y));
    // "s" without edits: attribute 8 comes back as 8 although its cell showed 0.
    EXPECT_TRUE(dir.read("SNAP0002.SCR") == picture.to_scr());
  }
}

TEST(ZoomEdit, BlankBlockGivesZeroRecordsAndEmptyCells) {
  Workdir dir;
  const Picture blank;
  dir.put_picture(blank);
  run_headless(dir, load_default + "z" + capture + "lg");
  EXPECT_EQ(dir.read("ZOOM"), std::string(41 * 41, '\0'));
  EXPECT_TRUE(same_pixels(dir.captured(), zoom_view(blank, 320, 175)));
}

TEST(ZoomEdit, ExistingScratchFileIsOverwrittenNeverShortened) {
  Workdir dir;
  const Picture picture = patterned_picture();
  dir.put_picture(picture);
  dir.write("zoom", std::string(3000, 'U'));
  run_headless(dir, load_default + "zlg");
  EXPECT_FALSE(dir.exists("ZOOM"));
  const std::string file = dir.read("zoom");
  ASSERT_EQ(file.size(), 3000u);
  EXPECT_TRUE(file.substr(0, 1681) == block_bytes(picture, 320, 175));
  EXPECT_EQ(file.substr(1681), std::string(3000 - 1681, 'U'));
}

// Keys in ZOOM Edit Mode on a black picture, then "s": exactly the listed block pixels of the
// picture are painted, in that colour.
void expect_painted(const std::string& keys, const std::set<std::pair<int, int>>& painted,
                    int colour = 1) {
  SCOPED_TRACE(keys);
  Workdir dir;
  const Picture blank;
  dir.put_picture(blank);
  const RunResult run = run_headless(dir, load_default + "z" + keys + "s" + capture + "g");
  ASSERT_TRUE(run.ended_without_a_report()) << run.standard_error;
  Picture expected = blank;
  for (const auto& [i, j] : painted)
    expected.at(320 + i, 175 + j) = static_cast<std::uint8_t>(colour);
  EXPECT_TRUE(same_pixels(dir.captured(), expected));
}

TEST(ZoomEdit, PaintStepsAndClampsInBothPenModes) {
  const std::pair<int, int> start{start_column, start_row};
  struct Case {
    std::string keys;
    std::set<std::pair<int, int>> painted;
  };
  std::set<std::pair<int, int>> row_to_left_edge;
  for (int i = 0; i <= start_column; ++i) row_to_left_edge.insert({i, start_row});
  const std::vector<Case> cases = {
      // "c" at the first entry gives colour 1 and paints at once; moves in Pen-Up Mode paint
      // nothing.
      {"c", {start}},
      {"c<Left*25><Space>", {start, {0, 21}}},
      {"c<Right*25><Space>", {start, {40, 21}}},
      {"c<Up*25><Space>", {start, {20, 0}}},
      {"c<Down*25><Space>", {start, {20, 40}}},
      {"c<Up*11><Left*25><Home><Space>", {start, {0, 9}}},
      {"c<Right*25><Down*25><PgDn><Space>", {start, {40, 40}}},
      {"c<Left*25><Up*25><Home><End><Space>", {start, {0, 1}}},
      {"c<Right*25><Up*25><PgUp><PgDn><Space>", {start, {40, 1}}},
      // Each diagonal key once, from the start cell.
      {"c<Home><Space>", {start, {19, 20}}},
      {"c<End><Space>", {start, {19, 22}}},
      {"c<PgUp><Space>", {start, {21, 20}}},
      {"c<PgDn><Space>", {start, {21, 22}}},
      {"c<F1><Ins><Del>", {start}},
      {"c<Right>q", {start, {21, 21}}},
      // Pen-Down Mode paints every cell the cursors come to, and again at an edge.
      {"cb<Down>", {start, {20, 22}}},
      {"cb<Left*25>", row_to_left_edge},
      {"cb<Right>j<Right*2><Space>", {start, {21, 21}, {23, 21}}},
      {"cB<F1>J<Right>", {start}},
  };
  for (const Case& c : cases) expect_painted(c.keys, c.painted);
}

TEST(ZoomEdit, ColourStepSkips8AndWraps) {
  expect_painted("<c*7>", {{start_column, start_row}}, 7);
  expect_painted("<c*8>", {{start_column, start_row}}, 9);
  expect_painted("<c*14>", {{start_column, start_row}}, 15);
  // The 15th step gives 0: the cell is painted in black again.
  expect_painted("<c*15>", {});
}

TEST(ZoomEdit, PickUpTakesTheColourOneCellToTheRight) {
  Workdir dir;
  Picture picture;
  const int x = 320, y = 175;
  for (int j = 0; j < block_size; ++j) {
    for (int i = 0; i < block_size; ++i) picture.at(x + i, y + j) = 3;
  }
  picture.at(x + 21, y + 21) = 6;  // right of the start cell
  picture.at(x + 22, y + 21) = 8;  // right of the next cell
  dir.put_picture(picture);
  // f at the start picks 6; one cell right, f picks the 0 that an 8 shows as; from the
  // rightmost column f reads the background, 0.
  const RunResult run =
      run_headless(dir, load_default + "zf<Right>f<Right*30><Up>f" + "s" + capture + "g");
  ASSERT_TRUE(run.ended_without_a_report()) << run.standard_error;
  Picture expected = picture;
  expected.at(x + 20, y + 21) = 6;
  expected.at(x + 21, y + 21) = 0;
  expected.at(x + 40, y + 20) = 0;
  EXPECT_TRUE(same_pixels(dir.captured(), expected));
}

TEST(ZoomEdit, SaveWritesTheEditedCopyAndDiscardLosesIt) {
  Workdir dir;
  const Picture picture = patterned_picture();
  dir.put_picture(picture);
  // Move the main cursor, paint in several colours in both pen modes, save; then edit again
  // and discard.
  const RunResult run = run_headless(dir, load_default + "<Left*40><Up*20>z" +
                                              "cc<Right>b<Right><Down>ccc<Down>j<Left*3>" + "s" +
                                              capture + "zcc<Down*3>bl" + capture + "g");
  ASSERT_TRUE(run.ended_without_a_report()) << run.standard_error;
  const int x = 240, y = 135;
  Picture expected = picture;
  expected.at(x + 20, y + 21) = 2;  // "cc" at the start
  expected.at(x + 21, y + 21) = 2;  // "b" after the move
  expected.at(x + 22, y + 21) = 2;  // Pen-Down Right
  expected.at(x + 22, y + 22) = 5;  // Pen-Down Down, then "ccc" (3, 4, 5)
  expected.at(x + 22, y + 23) = 5;  // Pen-Down Down
  // "j" paints the current cell again in 5, and Pen-Up moves paint nothing.
  EXPECT_TRUE(same_pixels(dir.captured(1), expected));
  EXPECT_TRUE(same_pixels(dir.captured(2), expected));
  EXPECT_EQ(dir.captured(2).palette, picture.palette);
}

TEST(ZoomEdit, SecondEntryStartsFromTheEditedPictureKeepingTheColour) {
  Workdir dir;
  const Picture picture = patterned_picture();
  dir.put_picture(picture);
  const RunResult run =
      run_headless(dir, load_default + "ccc" + "z<c*3>s" + "z" + capture + "c" + capture + "lg");
  ASSERT_TRUE(run.ended_without_a_report()) << run.standard_error;
  Picture edited = picture;
  edited.at(320 + 20, 175 + 21) = 3;
  EXPECT_TRUE(same_pixels(dir.captured(1), zoom_view(edited, 320, 175)));
  // The colour carried over is 3, so "c" paints 4 at the start cell.
  const Picture second = dir.captured(2);
  EXPECT_EQ(second.at(50 + 20, 50 + 21), 4);
  EXPECT_EQ(second.at(104 + 8 * 20, 8 + 8 * 21), 4);
}

TEST(ZoomEdit, NeedsPageOne) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  const RunResult run = run_headless(dir, load_default + "z<Enter>", {"--ega-memory=128"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.reports("Illegal function call"));
}

}  // namespace
}  // namespace fourplane_test

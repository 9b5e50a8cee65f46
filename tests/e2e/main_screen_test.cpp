// The main screen as a user meets it: the cursor's movement and clamps (seen through the
// zoom block taken at the cursor), the command keys, the palette commands, the help screen,
// the save reminder and the exits.
#include <gtest/gtest.h>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

// Where the keys leave the main cursor, told by a marker pixel: the picture is black but for
// the pixel at the expected position, so the zoom block taken there must start with it.
void expect_cursor_after(const std::string& keys, int x, int y) {
  SCOPED_TRACE(keys);
  Workdir dir;
  Picture picture;
  // Every other pixel stays black, so a block taken even one pixel off either starts elsewhere or
  // misses the marker, and the search below tells the two apart.
  picture.at(x, y) = 1;
  dir.put_picture(picture);
  // After the moves, "z" takes the block at the cursor and writes it to ZOOM, "l" leaves the zoom
  // without saving, and "g" ends the run. The scratch file stays behind to be read.
  const RunResult run = run_headless(dir, load_default + keys + "zlg");
  ASSERT_TRUE(run.ended_without_a_report()) << run.standard_error;
  const std::string block = dir.read("ZOOM");
  // One byte per pixel, 41 rows of 41. The failure message relies on this size: offset 83, for
  // instance, is column 1 of row 2.
  ASSERT_EQ(block.size(), 41u * 41u);
  const auto marker = block.find('\1');
  EXPECT_EQ(marker, 0u) << (marker == std::string::npos
                                ? "marker not in the block"
                                : "marker at block column " + std::to_string(marker % 41) +
                                      ", row " + std::to_string(marker / 41));
  // Neither a move stopped at a clamp nor a key without a command may ring the bell.
  EXPECT_EQ(run.count("beep"), 0);
}

TEST(MainScreen, MovementAndClamps) {
  struct Case {
    std::string keys;
    int x, y;
  };
  // The cursor starts at (320, 175) and each arrow moves it by 2: 139 steps right reach 598, and 4
  // back give 590. Home, End, PgUp and PgDn move both axes at once, and each axis is clamped by
  // itself, so Home at x = 6 still moves y from 175 to 173. Cases that run to the right or bottom
  // limit (599 and 309) step back by 5 or 9 keys, because "z" is refused there and would leave no
  // block to check.
  const std::vector<Case> cases = {
      {"", 320, 175},
      {"<Right*139><Left*4>", 590, 175},
      // 598 + 2 is clamped to 599, so x turns odd.
      {"<Right*140><Left*5>", 589, 175},
      {"<Left*157>", 6, 175},
      {"<Left*200>", 6, 175},
      {"<Up*85>", 320, 5},
      {"<Up*86>", 320, 5},
      {"<Down*67><Up*9>", 320, 291},
      {"<Down*90><Up*9>", 320, 291},
      {"<Left*200><Up*200><Home>", 6, 5},
      {"<Right*200><Down*200><PgDn><Left*5><Up*9>", 589, 291},
      {"<Right*200><PgUp><Left*5>", 589, 173},
      {"<Home>", 318, 173},
      {"<End>", 318, 177},
      {"<PgUp>", 322, 173},
      {"<PgDn>", 322, 177},
      {"<Left*200><Home>", 6, 173},
      {"<F1><Ins><Del><Alt+G><F10>", 320, 175},
      {"q1<Space><Enter><Esc><Ctrl+G><Tab><Backspace>", 320, 175},
  };
  for (const Case& c : cases) expect_cursor_after(c.keys, c.x, c.y);
}

TEST(MainScreen, ZoomGuardRefusesWithTheBellAlone) {
  // These lie just past the last positions accepted in the cases above: x = 590 and y = 291 still
  // zoom, while 591 and 293 do not. The third is the far corner, where both are too large.
  const std::vector<std::string> refused = {
      "<Right*140><Left*4>",  // (591, 175)
      "<Down*59>",            // (320, 293)
      "<Right*200><Down*200>",
  };
  for (const std::string& keys : refused) {
    SCOPED_TRACE(keys);
    Workdir dir;
    const Picture picture = patterned_picture();
    dir.put_picture(picture);
    // Zoom is tried in both letter cases with a capture in between, hence two beeps below. The
    // capture has to equal the loaded picture in full, which shows that a refusal changes nothing
    // on screen.
    const RunResult run = run_headless(dir, load_default + keys + "z" + capture + "Zg");
    EXPECT_TRUE(run.ended_without_a_report()) << run.standard_error;
    EXPECT_EQ(run.count("beep"), 2);
    EXPECT_FALSE(dir.exists("ZOOM"));
    EXPECT_TRUE(dir.read("SNAP0001.SCR") == picture.to_scr());
  }
}

TEST(MainScreen, UpperAndLowerCaseLettersAreTheSameCommand) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  // "P" steps the palette and "R" undoes it before the capture. "x" closes the help, so that "G"
  // reaches the main screen and ends the run.
  const RunResult run = run_headless(dir, load_default + "PR" + capture + "HxG");
  EXPECT_TRUE(run.ended_without_a_report()) << run.standard_error;
  EXPECT_EQ(dir.captured().palette, patterned_picture().palette);
  // The two rows of the load prompts, then the help's twenty lines.
  EXPECT_EQ(run.text_rows().size(), 2u + 20u);
}

TEST(PaletteCommands, StepAndRestoreShowInTheCapturedPalette) {
  Workdir dir;
  const Picture picture = patterned_picture();
  dir.put_picture(picture);
  const std::string c = capture;
  // Six captures, one after each palette state. The arrows around the last "p" show that moving
  // the cursor does not disturb the palette.
  run_headless(dir, load_default + "r" + c + "p" + c + "p" + c + "r" + c + "p" + c +
                        "<Right>p<Left>" + c + "g");
  // "r" puts the picture's own colour back but does not restart the count: the step after it gives
  // 3, not 1.
  const std::vector<int> expected_colour_0 = {picture.palette[0], 1, 2, picture.palette[0], 3, 4};
  for (std::size_t i = 0; i < expected_colour_0.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const Picture shown = dir.captured(static_cast<int>(i) + 1);
    EXPECT_EQ(shown.palette[0], expected_colour_0[i]);
    // Only entry 0 may change; the other entries keep the picture's colours throughout.
    EXPECT_TRUE(
        std::equal(shown.palette.begin() + 1, shown.palette.end(), picture.palette.begin() + 1));
    EXPECT_TRUE(same_pixels(shown, picture)) << "a palette command changed display memory";
  }
}

TEST(PaletteCommands, StepCyclesThroughAll64Colours) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  // The count starts from 0, so 63 steps reach the highest colour; the 64th wraps to 0 and the
  // next gives 1.
  run_headless(dir, load_default + "<p*63>" + capture + "p" + capture + "p" + capture + "g");
  EXPECT_EQ(dir.captured(1).palette[0], 63);
  EXPECT_EQ(dir.captured(2).palette[0], 0);
  EXPECT_EQ(dir.captured(3).palette[0], 1);
}

// Compared row by row with the traced text, so wording, letter case and punctuation all have to
// match exactly.
const std::vector<std::string> help_text = {
    "Commands from main screen:",
    "<G>=Good Bye.",
    "<H>=This menu!",
    "<P>=Changes Palettes.",
    "<R>=Return to original Palettes.",
    "<W>=Press this key before saving the picture!",
    "<Z>=ZOOM Edit Mode.",
    "Pressing left shift twice saves screen provided PICSNAP is in memory.",
    "Commands from ZOOM Edit Mode:",
    "<B>=Returns to Pen-Down Mode.",
    "<C>=Changes foreground color.",
    "<F>=Changes color to the same color as one block to the right.",
    "<J>=Goes to Pen-Up Mode.",
    "<L>=returns to the main screen without saving the editing.",
    "<S>=Saves your editing and returns to the main screen.",
    "Use the arrow keys on the keypad to move the cursor. Home moves",
    "the cursor up and to the left. PgUp move it up and to the right.",
    "End moves it down and to the left and PgDn moves it down and to",
    "the right. All keys are repeat keys. Just hold them down!",
    "Press any key to continue.",
};

TEST(HelpScreen, ShowsItsTwentyLinesInAttribute12OnBlack) {
  Workdir dir;
  const Picture picture = patterned_picture();
  dir.put_picture(picture);
  const RunResult run =
      run_headless(dir, load_default + "h" + capture + "g" + capture + "r" + capture + "g");
  EXPECT_TRUE(run.ended_without_a_report()) << run.standard_error;
  std::vector<std::string> rows = run.text_rows();
  ASSERT_EQ(rows.size(), 22u);
  // The first two rows belong to the load prompts and are skipped. The size check above has to
  // come first, or this range could start past the end.
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.end()), help_text);

  const Picture shown = dir.captured(1);
  EXPECT_EQ(shown.palette[0], 0);
  int lit = 0;
  int other = 0;
  int below_the_text = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int a = shown.at(x, y);
      if (a != 0 && a != 12) ++other;
      // Text stands in the top 20 rows of 14 pixels, nowhere else.
      if (a == 12) {
        ++lit;
        if (y >= 20 * 14) ++below_the_text;
      }
    }
  }
  EXPECT_EQ(other, 0) << "pixels of neither the background nor the help text's attribute";
  EXPECT_EQ(below_the_text, 0);
  // An entirely black screen would pass the two checks above, so a minimum of lit pixels is
  // required as well.
  EXPECT_GT(lit, 1000);
  // "g" only left the help screen: the picture is back, attribute 0 black until "r".
  EXPECT_TRUE(same_pixels(dir.captured(2), picture));
  EXPECT_EQ(dir.captured(2).palette[0], 0);
  EXPECT_EQ(dir.captured(3).palette, picture.palette);
}

TEST(HelpScreen, ArrowLeavingTheHelpDoesNotMoveTheCursor) {
  // The key that closes the help is used up. Were both keys also taken as moves, Left would lead
  // to (318, 175) and PgDn on to (320, 177).
  expect_cursor_after("h<Left>h<PgDn>", 320, 175);
}

TEST(HelpScreen, ShowsTheSameTextEachTime) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  run_headless(dir, load_default + "h" + capture + "xh" + capture + "xg");
  EXPECT_TRUE(same_pixels(dir.captured(2), dir.captured(1)));
}

TEST(SaveReminder, ShowsTheMessageThenOnlyGEnds) {
  Workdir dir;
  const Picture picture = patterned_picture();
  dir.put_picture(picture);
  // The first key, even "g", only brings the picture back; the wait then ignores all but "g".
  const RunResult run =
      run_headless(dir, load_default + "w" + capture + "g" + capture +
                            "<Left><Right>hprwz<Esc><Enter>xP<F1>" + capture + "G");
  EXPECT_TRUE(run.ended_without_a_report()) << run.standard_error;
  const std::vector<std::string> rows = run.text_rows();
  // Two rows of load prompts and two of the message. Nothing more, so the ignored "h" printed no
  // help.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], "You Must save your screen now! Press any key to return then press the");
  EXPECT_EQ(rows[3], "Left Shift twice. After the screen has been saved. Press <G> to exit.");
  EXPECT_EQ(run.count("beep"), 0);
  const Picture message = dir.captured(1);
  EXPECT_TRUE(std::all_of(message.pixels.begin(), message.pixels.end(),
                          [](int a) { return a == 0 || a == 15; }));
  EXPECT_EQ(message.at(5, 100), 0);
  EXPECT_TRUE(dir.read("SNAP0002.SCR") == picture.to_scr());
  EXPECT_TRUE(dir.read("SNAP0003.SCR") == picture.to_scr());
}

TEST(SaveReminder, ExitOnlyWaitNeverEndsWithoutG) {
  Workdir dir;
  // "x" brings the picture back and the remaining keys are ignored. The script runs out with the
  // program still waiting, which ends the run with status 3 instead of 0.
  const RunResult run = run_headless(dir, load_default + "wx<Esc>zh<Enter>");
  EXPECT_EQ(run.status, 3);
}

TEST(SaveReminder, MessageTakesTheHelpScreensAttributeStraightAfterIt) {
  struct Case {
    std::string before;
    int attribute;
  };
  // Closing the help leaves its attribute 12 in force for later text. A palette step keeps it; a
  // visit to the zoom mode puts 15 back.
  const std::vector<Case> cases = {{"", 15}, {"hx", 12}, {"hxzl", 15}, {"hxp", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Workdir dir;
    dir.put_picture(patterned_picture());
    run_headless(dir, load_default + c.before + "w" + capture + "xg");
    const Picture shown = dir.captured();
    const int lit =
        static_cast<int>(std::count(shown.pixels.begin(), shown.pixels.end(), c.attribute));
    EXPECT_GT(lit, 200);
    // Text and background together have to account for the whole screen, so no pixel of the
    // picture or of another text attribute remains.
    EXPECT_EQ(lit + std::count(shown.pixels.begin(), shown.pixels.end(), 0),
              static_cast<long>(shown.pixels.size()));
  }
}

TEST(Exit, GEndsTheRunWithStatus0AndNoMessage) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  const RunResult run = run_headless(dir, load_default + "g");
  EXPECT_TRUE(run.ended_without_a_report()) << run.standard_error;
  // The last trace line carries the exit status.
  EXPECT_EQ(run.trace.back(), "end 0");
  EXPECT_EQ(run.standard_error, "");
}

}  // namespace
}  // namespace fourplane_test

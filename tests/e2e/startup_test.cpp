// The start of a run as a user meets it: the two prompts, the name dialogue, the command
// line of the emulated PC, the error report and the user break.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

const std::string name_prompt = "Filename to Load <ENTER>=egascrna? ";
const std::string confirm_prompt = "<Y,n>? ";

TEST(Startup, AsksForTheNameThenTheConfirmation) {
  Workdir dir;
  const RunResult run = run_headless(dir, "<Enter><Enter>");
  ASSERT_GE(run.trace.size(), 2u);
  EXPECT_EQ(run.trace[0], "text " + name_prompt);
  EXPECT_EQ(run.trace[1], "text " + confirm_prompt);
  // The script ran out on the main screen.
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.trace.back(), "end 3");
}

TEST(Startup, EnterAloneLoadsTheDefaultPictureCreatingItWhenMissing) {
  Workdir dir;
  const RunResult run = run_headless(dir, "<Enter><Enter>g");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(dir.exists("EGASCRNA.SCR"));
  EXPECT_EQ(dir.read("EGASCRNA.SCR").size(), 0u);
  EXPECT_EQ(run.standard_error, "");
}

TEST(Startup, AnswerNAsksAgainFromTheTopAndOtherAnswersLoad) {
  struct Case {
    std::string answer;
    bool asks_again;
  };
  const std::vector<Case> cases = {
      {"n", true},   {"  n  ", true}, {"\"n\"", true}, {"N", false},
      {"no", false}, {"y", false},    {"Y", false},    {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer [" + c.answer + "]");
    Workdir dir;
    // The first name is replaced by the second when asked again.
    const RunResult run =
        run_headless(dir, "first<Enter>" + c.answer + "<Enter>second<Enter><Enter>g");
    const std::vector<std::string> rows = run.text_rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], name_prompt + "first");
    EXPECT_EQ(rows[1], confirm_prompt + c.answer);
    if (c.asks_again) {
      ASSERT_GE(rows.size(), 4u);
      EXPECT_EQ(rows[2], name_prompt + "second");
      EXPECT_TRUE(dir.exists("SECOND.SCR"));
      EXPECT_FALSE(dir.exists("FIRST.SCR"));
    } else {
      EXPECT_TRUE(dir.exists("FIRST.SCR"));
      EXPECT_FALSE(dir.exists("SECOND.SCR"));
    }
  }
}

TEST(Startup, NameWithExtensionEndsInTheBadFileNameReport) {
  Workdir dir;
  const RunResult run = run_headless(dir, "pic.scr<Enter><Enter><Enter>");
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> rows = run.text_rows();
  auto it = std::find_if(rows.begin(), rows.end(), [&](const std::string& row) {
    return is_report_row(row, "Bad file name");
  });
  ASSERT_NE(it, rows.end()) << "no report among the text rows";
  // The report stands between new lines, and the prompt to end follows after one more.
  ASSERT_GE(std::distance(it, rows.end()), 3);
  EXPECT_EQ(*std::prev(it), "");
  EXPECT_EQ(*std::next(it), "");
  EXPECT_EQ(*std::next(it, 2), "Hit any key to return to system");
  EXPECT_NE(run.standard_error.find(*it), std::string::npos) << run.standard_error;
  EXPECT_EQ(run.trace.back(), "end 0");
  EXPECT_FALSE(dir.exists("PIC.SCR"));
}

TEST(Startup, ReportWaitsForAKeyBeforeEnding) {
  Workdir dir;
  // Without the last key the script runs out while the report waits.
  const RunResult run = run_headless(dir, "pic.scr<Enter><Enter>");
  EXPECT_EQ(run.status, 3);
}

TEST(Startup, UserBreakEndsTheRunFromTheDialogue) {
  Workdir dir;
  const RunResult run = run_headless(dir, "abc<Ctrl+Break>x");
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> rows = run.text_rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "*Break*"), rows.end());
  EXPECT_EQ(rows.back(), "Hit any key to return to system");
  EXPECT_NE(run.standard_error.find("*Break*"), std::string::npos);
}

// Ctrl+Break at every key poll after start-up ends the run there: the break message, the
// prompt, and the next key ends the program (it is not taken as a command).
TEST(Startup, UserBreakEndsTheRunAtEveryKeyPoll) {
  struct Case {
    const char* where;
    std::string keys;  // up to the poll
  };
  const std::vector<Case> cases = {
      {"main screen", load_default},
      {"main screen, after a move", load_default + "<Right>"},
      {"help page", load_default + "h"},
      {"save reminder's message", load_default + "w"},
      {"save reminder's wait for g", load_default + "wx"},
      {"ZOOM Edit Mode", load_default + "z"},
      {"ZOOM Edit Mode, pen down", load_default + "zb<Right>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Workdir dir;
    dir.put_picture(patterned_picture());
    const RunResult run = run_headless(dir, c.keys + "<Ctrl+Break>g");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> rows = run.text_rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
              (std::vector<std::string>{"*Break*", "", "Hit any key to return to system"}));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "*Break*"), 1);
    EXPECT_NE(run.standard_error.find("*Break*"), std::string::npos) << run.standard_error;
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back(), "end 0");
  }
}

TEST(Startup, PauseHoldsUntilAKeyWhichIsDropped) {
  Workdir dir;
  // The "x" ends the pause and never reaches the prompt.
  const RunResult run = run_headless(dir, "ab<Ctrl+NumLock>xc<Enter><Enter>g");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(dir.exists("ABC.SCR"));
}

TEST(Startup, BackspaceEditsAndCommaAsksToRedo) {
  Workdir dir;
  const RunResult run = run_headless(dir, "pix<Backspace>c<Enter><Enter>g");
  EXPECT_TRUE(dir.exists("PIC.SCR"));
  Workdir redo;
  const RunResult again = run_headless(redo, "a,b<Enter>pic<Enter><Enter>g");
  const std::vector<std::string> rows = again.text_rows();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1], "Redo from start");
  EXPECT_EQ(rows[2], name_prompt + "pic");
  EXPECT_TRUE(redo.exists("PIC.SCR"));
}

// Asked again and again, the dialogue runs past the bottom row: the screen scrolls up and the
// row it brings in is blank where nothing is written on it.
TEST(Startup, ADialoguePastTheBottomRowScrollsInBlankRows) {
  Workdir dir;
  std::string keys;
  for (int i = 0; i < 20; ++i) keys += "a,b<Enter>";
  const RunResult run = run_headless(dir, keys + capture);
  ASSERT_EQ(run.count("capture SNAP0001.SCR"), 1) << run.standard_error;
  const Picture screen = dir.captured();
  // The rows shown: the prompt with "a,b" and the redo message in turn, the last prompt alone
  // at the bottom.
  const int row_height = 14, char_width = 8;
  int lit_past_text = 0, first_row_lit = -1;
  for (int y = 0; y < height; ++y) {
    const bool on_bottom_row = y >= height - row_height;
    const std::size_t longest = on_bottom_row ? name_prompt.size() : name_prompt.size() + 3;
    for (int x = static_cast<int>(longest) * char_width; x < width; ++x) {
      if (screen.at(x, y) == 0) continue;
      ++lit_past_text;
      if (first_row_lit < 0) first_row_lit = y;
    }
  }
  EXPECT_EQ(lit_past_text, 0) << "the first in pixel row " << first_row_lit;
  // The bottom row holds the prompt.
  int lit_on_bottom = 0;
  for (int y = height - row_height; y < height; ++y) {
    for (int x = 0; x < width; ++x) lit_on_bottom += screen.at(x, y) != 0;
  }
  EXPECT_GT(lit_on_bottom, 0);
}

TEST(CommandLine, UnusableOptionsNameTheCulpritAndExit2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--ega-memory", "100"},
      {"--aspect", "wide"},
      {"--scale", "0"},
      {"--headless", "--keys"},
      {"stray"},
      // A key script that cannot be read: nothing is run.
      {"--headless", "--keys", "no-such-keys.txt"},
      {"--headless", "--keys", "/dev"},
  };
  for (const auto& args : cases) {
    Workdir dir;
    const RunResult run = run_fourplane(dir, args);
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1);
    EXPECT_NE(run.standard_error.find(args.back() == "--keys" ? "--keys" : args.back()),
              std::string::npos)
        << run.standard_error;
  }
}

// An option given where a value should be, or an option given twice, is a mistake to say,
// not a file to create or a value to drop quietly.
TEST(CommandLine, AnOptionForAValueAndAnOptionTwiceAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--trace", "--headless", "--keys", "k"},
       "--trace needs a value, not the option '--headless'"},
      {{"--headless", "--keys", "k", "--keys", "k"}, "--keys is given twice"},
      {{"--headless", "--keys", "k", "--trace", "a", "--trace", "b"}, "--trace is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Workdir dir;
    dir.write("k", load_default + "g");
    const RunResult run = run_fourplane(dir, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.standard_error.find(c.says), std::string::npos) << run.standard_error;
    EXPECT_EQ(names_in(dir.pc()), std::vector<std::string>{"k"}) << "a file was made";
  }
  // A file named like an option can still be given.
  Workdir dir;
  dir.write("k", load_default + "g");
  const RunResult named = run_fourplane(dir, {"--headless", "--keys", "k", "--trace=--odd"});
  EXPECT_EQ(named.status, 0) << named.standard_error;
  EXPECT_TRUE(dir.exists("--odd"));
}

TEST(CommandLine, KeyScriptErrorsNameThePosition) {
  Workdir dir;
  const RunResult run = run_headless(dir, "ab\n<Enter><Bogus>");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.standard_error.find("Bogus"), std::string::npos);
  EXPECT_NE(run.standard_error.find("line 2, column 8"), std::string::npos) << run.standard_error;
  EXPECT_FALSE(dir.exists("EGASCRNA.SCR"));
}

// A long script does the same on one line as laid out over lines, down to the capture.
TEST(CommandLine, LongKeyScriptOnOneLineDoesAsOverLines) {
  std::vector<std::string> tokens = {"<Enter>", "<Enter>"};
  for (int i = 0; i < 20'000; ++i) {
    tokens.push_back(i % 2 ? "<Left>" : "<Right*2>");
    tokens.push_back("p");
  }
  for (const char* token :
       {"<Right*3>", "z", "c", "b", "<Down*3>", "s", "<LShift>", "<LShift>", "g"}) {
    tokens.push_back(token);
  }
  std::string one_line, over_lines;
  for (const std::string& token : tokens) {
    one_line += token;
    over_lines += token + "\r\n";
  }
  Workdir one, over;
  const RunResult a = run_headless(one, one_line);
  const RunResult b = run_headless(over, over_lines);
  EXPECT_EQ(a.status, 0) << a.standard_error;
  EXPECT_EQ(a.trace, b.trace);
  ASSERT_TRUE(one.exists("SNAP0001.SCR"));
  EXPECT_TRUE(one.read("SNAP0001.SCR") == over.read("SNAP0001.SCR"));
}

TEST(CommandLine, WithoutADisplayTheWindowSaysHowToRunHeadless) {
  if (runs_the_node_build()) {
    GTEST_SKIP() << "the Node build has no window at all: it names that, not a missing display";
  }
  Workdir dir;
  const RunResult run = run_fourplane(dir, {});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1);
  EXPECT_NE(run.standard_error.find("no display"), std::string::npos) << run.standard_error;
  EXPECT_NE(run.standard_error.find("--headless"), std::string::npos);
  EXPECT_FALSE(dir.exists("EGASCRNA.SCR"));
}

TEST(CommandLine, HelpAndVersionSucceed) {
  Workdir dir;
  EXPECT_EQ(run_fourplane(dir, {"--help"}).status, 0);
  EXPECT_EQ(run_fourplane(dir, {"--version"}).status, 0);
}

// With 64 KB the adapter has bit planes 0 and 1 only: a capture still writes a whole picture
// file, the missing planes as zeros, so that it loads back.
TEST(CommandLine, SmallestDisplayMemoryStillCapturesAWholePictureFile) {
  Workdir dir;
  const RunResult run = run_headless(dir, "abc" + capture, {"--ega-memory", "64"});
  EXPECT_EQ(run.status, 3);
  ASSERT_TRUE(dir.exists("SNAP0001.SCR"));
  const std::string file = dir.read("SNAP0001.SCR");
  ASSERT_EQ(file.size(), complete_file_size);
  const Picture shown = Picture::from_scr(file);
  // The prompt's text, in attribute 15 as written, keeps what the two planes hold of it.
  EXPECT_TRUE(std::all_of(shown.pixels.begin(), shown.pixels.end(),
                          [](std::uint8_t a) { return a == 0 || a == 3; }));
  EXPECT_GT(std::count(shown.pixels.begin(), shown.pixels.end(), 3), 100);
}

TEST(CommandLine, SmallDisplayMemoryHasNoPageOne) {
  Workdir dir;
  // The help screen keeps the picture on page 1, which 128 KB does not have.
  const RunResult run = run_headless(dir, "<Enter><Enter>h<Enter>", {"--ega-memory", "128"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.reports("Illegal function call"));
}

}  // namespace
}  // namespace fourplane_test

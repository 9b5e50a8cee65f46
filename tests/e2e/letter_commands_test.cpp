// Every letter command of the main screen, the save reminder and ZOOM Edit Mode answers to
// its lower- and its upper-case letter alike. Each case runs three times: with the lower-case
// letter, the upper-case letter and "x", which is no command; the first two must give the
// same run, and that run must differ from the one with "x", so the command's effect shows.
#include <gtest/gtest.h>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

// A picture that is blank but for the pixel right of the zoom's start pixel: the zoom block
// at the start cursor (320, 175) has its pixel cursor on block pixel (20, 21), so "f" there
// picks up attribute 5 from picture pixel (341, 196).
Picture command_picture() {
  Picture picture;
  picture.at(341, 196) = 5;
  return picture;
}

// What a run leaves for the user to see: how it ended, its trace, and the capture.
struct Seen {
  int status;
  std::vector<std::string> trace;
  std::string capture;
  friend bool operator==(const Seen&, const Seen&) = default;
};

Seen run_with(const std::string& before, char key, const std::string& after) {
  Workdir dir;
  dir.put_picture(command_picture());
  const RunResult run = run_headless(dir, load_default + before + key + after);
  for (const std::string& row : run.text_rows()) EXPECT_FALSE(is_any_report_row(row)) << row;
  return {run.status, run.trace, dir.exists("SNAP0001.SCR") ? dir.read("SNAP0001.SCR") : ""};
}

TEST(LetterCommands, EachAnswersToBothCasesWithAnEffectThatShows) {
  struct Case {
    const char* what;
    std::string before;  // keys that lead to where the command is given
    char letter;
    std::string after;  // keys that make its effect show
  };
  const std::vector<Case> cases = {
      // The main screen.
      {"zoom", "", 'z', capture},
      {"palette step", "", 'p', capture},
      {"palette restore", "p", 'r', capture},
      {"help screen", "", 'h', capture},
      {"save reminder", "", 'w', capture},
      {"good bye", "", 'g', ""},
      // The save reminder: any key takes the message away, then only the exit is a key.
      {"good bye from the save reminder", "w<Space>", 'g', ""},
      // ZOOM Edit Mode, with painting colour 2 where the command leaves it alone.
      {"pen down", "zcc", 'b', "<Right*2>" + capture},
      {"pen up", "zccb", 'j', "<Right*2>" + capture},
      {"next colour", "z", 'c', capture},
      {"colour of the cell to the right", "zcc", 'f', capture},
      {"save", "zcc", 's', capture},
      {"leave without saving", "zcc", 'l', capture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen lower = run_with(c.before, c.letter, c.after);
    const Seen upper = run_with(c.before, static_cast<char>(c.letter - 'a' + 'A'), c.after);
    const Seen no_command = run_with(c.before, 'x', c.after);
    EXPECT_TRUE(lower == upper) << "'" << c.letter << "' and its upper case differ";
    EXPECT_FALSE(lower == no_command) << "'" << c.letter << "' does nothing that shows";
  }
}

}  // namespace
}  // namespace fourplane_test

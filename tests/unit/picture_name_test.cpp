#include "platform/picture_name.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// scrtool and the page both say it through this one function, so its whole text is checked
// here; each checks its own part of it where the user meets it.
TEST(PictureName, AnUnloadableNameIsSaidWithTheRuleAndASuggestionBothQuoted) {
  const std::string rule =
      " is no name the editor can load (a name of up to 8 letters, digits or "
      "!#$%&'()-@^_{}~` followed by .scr); try ";
  struct Case {
    std::string name, suggestion;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"My Holiday.scr", "MYHOLIDA.SCR", "My Holiday.scr" + rule + "MYHOLIDA.SCR"},
      {"photo\x1b]0;x\x07.scr", "pics/\x1b[2J/PHOTO.SCR",
       "photo\\x1b]0;x\\x07.scr" + rule + "pics/\\x1b[2J/PHOTO.SCR"},
      {std::string(3000, 'n') + ".scr", std::string(100, 'd') + "/NNNNNNNN.SCR",
       std::string(20, 'n') + "..." + std::string(36, 'n') + ".scr" + rule + std::string(20, 'd') +
           "..." + std::string(27, 'd') + "/NNNNNNNN.SCR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    EXPECT_EQ(unloadable_picture_message(c.name, c.suggestion), c.said);
  }
}

}  // namespace
}  // namespace platform

// `fourplane PICTURE`: the drive is the picture's folder, and the front-end types the name at
// the prompt and confirms it before any key of the script.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

TEST(PictureArgument, OpensThePictureInItsFolderAndCapturesThere) {
  Workdir dir;
  const Picture picture = patterned_picture();
  std::filesystem::create_directories(dir.pc() / "pictures");
  // Lower case on disk: the DOS layer finds it under the typed name all the same.
  dir.write("pictures/sunset.scr", picture.to_scr());
  const RunResult run = run_headless(dir, capture + "g", {"pictures/sunset.scr"});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  const std::vector<std::string> expected = {"text Filename to Load <ENTER>=egascrna? sunset",
                                             "text <Y,n>? ", "capture SNAP0001.SCR", "end 0"};
  EXPECT_EQ(run.trace, expected);
  // The capture goes to the drive, the picture's folder, and shows the picture.
  ASSERT_TRUE(dir.exists("pictures/SNAP0001.SCR"));
  EXPECT_TRUE(dir.read("pictures/SNAP0001.SCR") == picture.to_scr());
  EXPECT_FALSE(dir.exists("SNAP0001.SCR"));
  EXPECT_TRUE(dir.read("pictures/sunset.scr") == picture.to_scr());
}

TEST(PictureArgument, ZoomScratchFileLandsOnTheDriveAndScriptKeysFollowTheName) {
  Workdir dir;
  std::filesystem::create_directories(dir.pc() / "a" / "b");
  dir.write("a/b/PIC.SCR", patterned_picture().to_scr());
  // An absolute path works as well as a relative one.
  const RunResult run = run_headless(dir, "zlg", {(dir.pc() / "a" / "b" / "PIC.SCR").string()});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  EXPECT_TRUE(dir.exists("a/b/ZOOM"));
  EXPECT_FALSE(dir.exists("ZOOM"));
  EXPECT_EQ(run.text_rows().front(), "Filename to Load <ENTER>=egascrna? PIC");
}

// What is no picture file is said as what it is, and a picture linked from another folder
// is refused at the command line rather than by the drive, which never follows a link off
// itself, once the editor runs.
TEST(PictureArgument, AFifoOrALinkToAnotherFolderIsSaidAtOnce) {
  Workdir dir;
  ASSERT_EQ(mkfifo((dir.pc() / "PIPE.SCR").c_str(), 0600), 0);
  std::filesystem::create_directories(dir.pc() / "here");
  std::filesystem::create_directories(dir.pc() / "other");
  dir.write("other/REAL.SCR", patterned_picture().to_scr());
  std::filesystem::create_symlink("../other/REAL.SCR", dir.pc() / "here" / "LINK.SCR");
  dir.write("here/PIC.SCR", patterned_picture().to_scr());
  std::filesystem::create_symlink("PIC.SCR", dir.pc() / "here" / "SAME.SCR");
  struct Case {
    const char* picture;
    const char* says;  // nothing: it opens
  };
  const Case cases[] = {
      {"PIPE.SCR", "it is a FIFO"},
      {"here/LINK.SCR", "is a link to"},
      {"here/SAME.SCR", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    const RunResult run = run_headless(dir, "g", {c.picture});
    if (c.says) {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.standard_error.find(c.says), std::string::npos) << run.standard_error;
    } else {
      EXPECT_EQ(run.status, 0) << run.standard_error;
      EXPECT_TRUE(run.ended_without_a_report());
    }
  }
}

TEST(PictureArgument, NamesTheDosRulesRefuseAreUsageErrors) {
  struct Case {
    std::string file;  // created in pc/, unless empty
    std::string argument;
  };
  const std::vector<Case> cases = {
      {"TOOLONGNAME.SCR", "TOOLONGNAME.SCR"},  // nine characters make a second extension
      {"PIC.X.SCR", "PIC.X.SCR"},
      {"A+B.SCR", "A+B.SCR"},
      {"A B.SCR", "A B.SCR"},
      {"CON.SCR", "CON.SCR"},
      {"PIC.PNG", "PIC.PNG"},
      {"", "MISSING.SCR"},
      {"", "nodir/PIC.SCR"},
      {"", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Workdir dir;
    if (!c.file.empty()) dir.write(c.file, patterned_picture().to_scr());
    const RunResult run = run_fourplane(dir, {"--headless", c.argument});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1)
        << run.standard_error;
    EXPECT_EQ(run.standard_error.rfind("fourplane: ", 0), 0u) << run.standard_error;
    EXPECT_FALSE(dir.exists("MISSING.SCR"));
  }
  Workdir dir;
  dir.write("A.SCR", "");
  dir.write("B.SCR", "");
  const RunResult two = run_fourplane(dir, {"--headless", "A.SCR", "B.SCR"});
  EXPECT_EQ(two.status, 2);
}

// The name typed for PICTURE must lead the DOS layer to that very file: beside pic.scr, the
// upper-case PIC.SCR answers to "pic" first, and the editor would open the other picture.
TEST(PictureArgument, APictureAnotherFileAnswersForIsAUsageError) {
  Workdir dir;
  dir.write("pic.scr", patterned_picture().to_scr());
  dir.write("PIC.SCR", Picture().to_scr());
  const RunResult run = run_fourplane(dir, {"--headless", "pic.scr"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1)
      << run.standard_error;
  EXPECT_NE(run.standard_error.find("another file, PIC.SCR, answers to it"), std::string::npos)
      << run.standard_error;
  // By the name that leads to it, the same picture opens.
  EXPECT_EQ(run_headless(dir, "g", {"PIC.SCR"}).status, 0);
}

}  // namespace
}  // namespace fourplane_test

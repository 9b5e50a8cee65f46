// Files that are not what the program expects: each ends in the error report of the record
// files with a clear message, and none hangs or reaches a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

TEST(FileFaults, PictureThatIsNoOrdinaryFileIsRefused) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. An ASSERT inside one
    // leaves only that lambda, so the loop body goes on after it.
    void (*make)(const std::filesystem::path& where);
  };
  // These are names that exist but hold no finite picture. Opening a fifo for reading normally
  // blocks until a writer comes, and /dev/zero never ends, so a program that simply opened and
  // read them could hang.
  const std::vector<Case> cases = {
      {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
      {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"device",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"terminal",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/tty", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so the picture's name is free when make creates it.
    Workdir dir;
    c.make(dir.pc() / "EGASCRNA.SCR");
    const RunResult run = run_headless(dir, load_default + "<Enter>");
    // A run that ends in the error report still exits with 0, so the message is what tells it from
    // a normal run.
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.reports("Path/File access error")) << run.standard_error;
  }
}

TEST(FileFaults, ScratchFileThatCannotBeWrittenEndsZoomEditMode) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  // A directory takes the scratch file's name, so it cannot be opened as a file. This works for
  // root too, whom permission bits would not stop.
  std::filesystem::create_directory(dir.pc() / "ZOOM");
  const RunResult run = run_headless(dir, load_default + "z<Enter>");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.reports("Path/File access error")) << run.standard_error;
  // The failed zoom must leave the picture as it was, byte for byte.
  EXPECT_TRUE(dir.read("EGASCRNA.SCR") == patterned_picture().to_scr());
}

// Permissions bind every user but root; a root test run starts the program as nobody.
void open_to_nobody(const Workdir& dir) {
  using std::filesystem::perms;
  // The picture must already be in place, because setting permissions on a missing file throws.
  // Its own mode is set to read-only for all.
  std::filesystem::permissions(dir.root(), perms::all);
  std::filesystem::permissions(dir.pc(), perms::all);
  std::filesystem::permissions(dir.pc() / "EGASCRNA.SCR",
                               perms::owner_read | perms::group_read | perms::others_read);
}

// Whether nobody may run the binary where it was built (its directories may be closed).
bool nobody_can_run(const Workdir& dir) {
  return run_binary(fourplane_binary(), dir, {"--version"}, true).status == 0;
}

TEST(FileFaults, UnreadablePictureIsRefused) {
  Workdir dir;
  if (!nobody_can_run(dir)) GTEST_SKIP() << "the binary is out of reach of user nobody";
  dir.put_picture(patterned_picture());
  open_to_nobody(dir);
  // Has to follow open_to_nobody, which would give the read permissions back.
  std::filesystem::permissions(dir.pc() / "EGASCRNA.SCR", std::filesystem::perms::none);
  const RunResult run = run_headless(dir, load_default + "<Enter>", {}, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.reports("Path/File access error")) << run.standard_error;
}

TEST(FileFaults, ReadOnlyDirectoryEndsZoomEntryWithTheScratchFilesError) {
  Workdir dir;
  if (!nobody_can_run(dir)) GTEST_SKIP() << "the binary is out of reach of user nobody";
  dir.put_picture(patterned_picture());
  open_to_nobody(dir);
  using std::filesystem::perms;
  // Read and search permission stay, so the picture can still be found and opened; without write
  // permission no new ZOOM file can be created. It comes after open_to_nobody, which opens this
  // directory fully.
  std::filesystem::permissions(dir.pc(), perms::owner_read | perms::owner_exec | perms::group_read |
                                             perms::group_exec | perms::others_read |
                                             perms::others_exec);
  const RunResult run = run_headless(dir, load_default + "z<Enter>", {}, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.reports("Path/File access error")) << run.standard_error;
  EXPECT_FALSE(dir.exists("ZOOM"));
}

// Writes into a new file of dir until its file system is full.
void fill_up(const std::filesystem::path& file) {
  // O_EXCL makes the call fail if the file already exists. A failed ASSERT returns from this
  // helper only, not from the test that called it.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  // A short write still counts as progress; the loop ends at the next call, which returns -1 once
  // no space is left. The file is kept, so the space stays taken.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
}

TEST(FileFaults, FullDiskEndsZoomEntryWithDiskFull) {
  Workdir dir;
  // A small file system for the working directory, holding the picture and filled up.
  const fourplane_test::MountedTmpfs small(dir.pc(), "size=256k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  // Written after the mount, which would hide anything put in the directory before, and ahead of
  // the filler, while there is still room for it.
  dir.put_picture(patterned_picture());
  fill_up(dir.pc() / "FILLER");
  const RunResult run = run_headless(dir, load_default + "z<Enter>");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.reports("Disk full")) << run.standard_error;
}

TEST(FileFaults, CaptureIntoAMissingDirectoryIsRefusedAtStart) {
  Workdir dir;
  const RunResult run = run_headless(dir, load_default + "g", {"--capture-dir", "nowhere"});
  // Status 2 marks a refusal of the arguments, where a run ended by the error report gives 0.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.standard_error.find("nowhere"), std::string::npos);
}

TEST(FileFaults, CaptureDirectoryThatIsNoDirectorySaysWhatItIs) {
  Workdir dir;
  dir.write("plain.txt", "a file");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain.txt", "capture directory plain.txt is not a directory"},
      {"nowhere", "capture directory nowhere does not exist"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    const RunResult run = run_headless(dir, load_default + "g", {"--capture-dir", name});
    EXPECT_EQ(run.status, 2);
    // The whole of standard error is compared, so a second line or another prefix fails the test.
    EXPECT_EQ(run.standard_error, "fourplane: " + message + "\n");
  }
  EXPECT_EQ(dir.read("plain.txt"), "a file");
}

}  // namespace
}  // namespace fourplane_test

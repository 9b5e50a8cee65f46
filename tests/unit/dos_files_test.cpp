#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/dos_files.h"
#include "tests/support/fourplane_run.h"

namespace platform {
namespace {

using fourplane_test::Workdir;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DosFiles, OpenCreatesAnEmptyFileWithTheUpperCaseName) {
  Workdir dir;
  DosFiles files(dir.pc());
  const DosFiles::Opened opened = files.open("new.scr");
  ASSERT_EQ(opened.error, DosError::none);
  files.close(opened.handle);
  EXPECT_TRUE(dir.exists("NEW.SCR"));
  EXPECT_EQ(dir.read("NEW.SCR"), "");
}

TEST(DosFiles, ReadsPastTheEndAsZerosAndWritesKeepLaterBytes) {
  Workdir dir;
  dir.write("DATA", "abcdefghij");
  DosFiles files(dir.pc());
  const int handle = files.open("data").handle;
  std::array<std::uint8_t, 6> out{};
  ASSERT_EQ(files.read(handle, 7, out), DosError::none);
  EXPECT_EQ(out, (std::array<std::uint8_t, 6>{'h', 'i', 'j', 0, 0, 0}));
  ASSERT_EQ(files.read(handle, 100, out), DosError::none);
  EXPECT_EQ(out, (std::array<std::uint8_t, 6>{}));
  ASSERT_EQ(files.write(handle, 2, bytes_of("XY")), DosError::none);
  files.close_all();
  EXPECT_EQ(dir.read("DATA"), "abXYefghij");
}

TEST(DosFiles, FullDiskIsReportedAndWhatFitStaysWritten) {
  Workdir dir;
  DosFiles files(dir.pc());
  const int handle = files.open("zoom").handle;
  files.limit_free_space(5);
  EXPECT_EQ(files.write(handle, 0, bytes_of("abc")), DosError::none);
  EXPECT_EQ(files.write(handle, 3, bytes_of("defg")), DosError::disk_full);
  files.close_all();
  EXPECT_EQ(dir.read("ZOOM").substr(0, 3), "abc");
}

TEST(DosFiles, NonRegularFilesAreRefusedWithoutHanging) {
  Workdir dir;
  std::filesystem::create_directory(dir.pc() / "FOLDER.SCR");
  ASSERT_EQ(mkfifo((dir.pc() / "PIPE.SCR").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir.pc() / "ZERO.SCR");
  DosFiles files(dir.pc());
  EXPECT_EQ(files.open("folder.scr").error, DosError::access_error);
  EXPECT_EQ(files.open("pipe.scr").error, DosError::access_error);
  EXPECT_EQ(files.open("zero.scr").error, DosError::access_error);
}

TEST(DosFiles, ReadOnlyFileStillOpensForReading) {
  Workdir dir;
  dir.write("RO.SCR", "abc");
  std::filesystem::permissions(dir.pc() / "RO.SCR", std::filesystem::perms::owner_read);
  DosFiles files(dir.pc());
  const DosFiles::Opened opened = files.open("ro.scr");
  ASSERT_EQ(opened.error, DosError::none);
  std::array<std::uint8_t, 3> out{};
  EXPECT_EQ(files.read(opened.handle, 0, out), DosError::none);
  EXPECT_EQ(out[0], 'a');
}

TEST(DosFiles, HandlesRunOut) {
  Workdir dir;
  DosFiles files(dir.pc());
  for (int i = 0; i < DosFiles::max_handles; ++i) {
    std::string name = "F";
    name.push_back(static_cast<char>('A' + i));
    ASSERT_EQ(files.open(name).error, DosError::none);
  }
  EXPECT_EQ(files.open("ONEMORE").error, DosError::too_many_files);
  files.close_all();
  EXPECT_EQ(files.open("ONEMORE").error, DosError::none);
}

TEST(DosFiles, LinkedFilesOpenForReadingOnly) {
  Workdir dir;
  dir.write("PIC.SCR", "picture");
  std::filesystem::create_hard_link(dir.pc() / "PIC.SCR", dir.pc() / "HARD");
  std::filesystem::create_symlink("PIC.SCR", dir.pc() / "SOFT");
  DosFiles files(dir.pc());
  for (const char* name : {"hard", "soft", "pic.scr"}) {
    SCOPED_TRACE(name);
    const DosFiles::Opened opened = files.open(name);
    ASSERT_EQ(opened.error, DosError::none);
    std::array<std::uint8_t, 7> out{};
    EXPECT_EQ(files.read(opened.handle, 0, out), DosError::none);
    EXPECT_EQ(out[0], 'p');
    EXPECT_EQ(files.write(opened.handle, 0, bytes_of("X")), DosError::access_error);
    files.close(opened.handle);
  }
  EXPECT_EQ(dir.read("PIC.SCR"), "picture");
  // With the other names gone the file is its own again.
  std::filesystem::remove(dir.pc() / "HARD");
  const int handle = files.open("pic.scr").handle;
  EXPECT_EQ(files.write(handle, 0, bytes_of("X")), DosError::none);
}

// A name whose last part is a symbolic link opens what the link leads to while that stays on
// the drive, passing through real directories only (as a typed name does), and for reading
// only; anything else is refused as a file the drive cannot open.
TEST(DosFiles, LastPartLinksAreFollowedOnTheDriveOnly) {
  Workdir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.pc() / "ART");
  fs::create_directories(dir.pc() / "SUB");
  dir.write("ART/MOON.SCR", "moon");
  { std::ofstream(dir.root() / "outside.scr") << "outside"; }
  fs::create_directory(dir.root() / "elsewhere");
  fs::create_symlink(dir.root() / "elsewhere", dir.pc() / "FAR");
  fs::create_symlink("ART", dir.pc() / "ARTLINK");
  ASSERT_EQ(mkfifo((dir.pc() / "ART" / "PIPE").c_str(), 0644), 0);
  struct Case {
    const char* name;  // of the link, within pc/
    std::string target;
    bool opens;  // to the moon
  };
  const std::vector<Case> cases = {
      {"REL", "ART/MOON.SCR", true},
      {"ABS", (dir.pc() / "ART" / "MOON.SCR").string(), true},
      {"DOTS", "SUB/.././ART//MOON.SCR", true},
      {"SUB/UP", "../ART/MOON.SCR", true},
      {"CHAIN", "REL", true},
      {"OFF", "../outside.scr", false},
      {"OFFABS", (dir.root() / "outside.scr").string(), false},
      {"PAST", "../pc/ART/MOON.SCR", false},
      {"VIAFAR", "FAR/x", false},
      {"VIALINK", "ARTLINK/MOON.SCR", false},
      {"TOPIPE", "ART/PIPE", false},
      {"TODEV", "/dev/zero", false},
      {"LOOP", "LOOP", false},
      {"NOWHERE", "ART/NONE.SCR", false},
      {"ROOT", ".", false},
  };
  for (const Case& c : cases) fs::create_symlink(c.target, dir.pc() / c.name);
  DosFiles files(dir.pc());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DosFiles::Opened opened = files.open(c.name);
    if (!c.opens) {
      EXPECT_EQ(opened.error, DosError::access_error);
      continue;
    }
    ASSERT_EQ(opened.error, DosError::none);
    std::array<std::uint8_t, 4> out{};
    EXPECT_EQ(files.read(opened.handle, 0, out), DosError::none);
    EXPECT_EQ(std::string(out.begin(), out.end()), "moon");
    EXPECT_EQ(files.write(opened.handle, 0, bytes_of("X")), DosError::access_error);
    files.close(opened.handle);
  }
  EXPECT_EQ(dir.read("ART/MOON.SCR"), "moon");
}

// Two editors on one drive: the file one writes stays its own, against the other's writes,
// from its first write until it has been read back (the next handle on it that does not write
// has closed), or until every file is closed; the other's write waits so long, then is a
// sharing violation.
TEST(DosFiles, AFileWrittenIsLockedAgainstOtherWritersUntilItIsReadBack) {
  Workdir dir;
  DosFiles mine(dir.pc());
  DosFiles theirs(dir.pc());
  theirs.wait_for_locks(std::chrono::milliseconds(0));
  const int their_handle = theirs.open("zoom").handle;  // an open takes no lock
  auto they_write = [&] { return theirs.write(their_handle, 0, bytes_of("them")); };
  int handle = mine.open("zoom").handle;
  ASSERT_EQ(mine.write(handle, 0, bytes_of("mine")), DosError::none);
  EXPECT_EQ(they_write(), DosError::permission_denied);
  mine.close(handle);
  EXPECT_EQ(they_write(), DosError::permission_denied);  // not yet read back
  handle = mine.open("zoom").handle;
  std::array<std::uint8_t, 4> out{};
  ASSERT_EQ(mine.read(handle, 0, out), DosError::none);
  EXPECT_EQ(std::string(out.begin(), out.end()), "mine");
  mine.close(handle);
  EXPECT_EQ(they_write(), DosError::none);
  // Now theirs: mine waits while they hold it, and gets it when every file of theirs closes.
  mine.wait_for_locks(std::chrono::milliseconds(0));
  handle = mine.open("zoom").handle;
  EXPECT_EQ(mine.write(handle, 0, bytes_of("mine")), DosError::permission_denied);
  theirs.close_all();
  EXPECT_EQ(mine.write(handle, 0, bytes_of("mine")), DosError::none);
  EXPECT_EQ(dir.read("ZOOM"), "mine");
}

TEST(DosFiles, AWriteWaitsForAnotherWritersReadBack) {
  Workdir dir;
  DosFiles mine(dir.pc());
  DosFiles theirs(dir.pc());
  const int their_handle = theirs.open("zoom").handle;
  ASSERT_EQ(theirs.write(their_handle, 0, bytes_of("them")), DosError::none);
  theirs.close(their_handle);
  mine.wait_for_locks(std::chrono::seconds(20));
  const int handle = mine.open("zoom").handle;
  // They read it back a moment after this editor began to wait.
  std::thread read_back([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    theirs.close(theirs.open("zoom").handle);
  });
  EXPECT_EQ(mine.write(handle, 0, bytes_of("mine")), DosError::none);
  read_back.join();
  EXPECT_EQ(dir.read("ZOOM"), "mine");
}

// A file opened for reading only (reached by a second name) is never written, so it is never
// locked: the picture a hard link leads to stays free for another editor.
TEST(DosFiles, AFileOpenedForReadingOnlyIsNeverLocked) {
  Workdir dir;
  dir.write("PIC.SCR", "picture");
  std::filesystem::create_hard_link(dir.pc() / "PIC.SCR", dir.pc() / "ZOOM");
  DosFiles mine(dir.pc());
  const int handle = mine.open("zoom").handle;
  EXPECT_EQ(mine.write(handle, 0, bytes_of("X")), DosError::access_error);
  std::filesystem::remove(dir.pc() / "ZOOM");
  DosFiles theirs(dir.pc());
  theirs.wait_for_locks(std::chrono::milliseconds(0));
  const int their_handle = theirs.open("pic.scr").handle;
  EXPECT_EQ(theirs.write(their_handle, 0, bytes_of("P")), DosError::none);
}

// The drive's folder may go away under a running editor: every name then leads nowhere.
TEST(DosFiles, ADriveThatIsGoneFindsNothing) {
  Workdir dir;
  DosFiles files(dir.root() / "gone");
  for (const char* name : {"pic.scr", "\\pic.scr", "sub\\pic.scr", "..\\pic.scr"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files.open(name).error, DosError::path_not_found);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.root() / "gone"));
}

// The walk to a resolved name checks each directory itself: another program may swap one for
// a link after the name was resolved, and the name must still not lead off the drive.
TEST(DosFiles, ADirectorySwappedForALinkAfterResolvingLeadsNowhere) {
  struct Case {
    const char* name;
    const char* outside_file;  // planted outside first, "" for none
  };
  const std::vector<Case> cases = {
      {"sub\\new.txt", ""},
      {"sub\\old.txt", "OLD.TXT"},
      {"sub\\deeper\\old.txt", "DEEPER/OLD.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir dir;
    namespace fs = std::filesystem;
    const fs::path outside = dir.root() / "outside";
    fs::create_directories(outside / "DEEPER");
    fs::create_directories(dir.pc() / "SUB" / "DEEPER");
    if (*c.outside_file) {
      std::ofstream(outside / c.outside_file) << "outside";
      std::ofstream(dir.pc() / "SUB" / c.outside_file) << "inside";
    }
    DosFiles files(dir.pc());
    files.between_resolving_and_walking([&] {
      fs::rename(dir.pc() / "SUB", dir.root() / "was-sub");
      fs::create_directory_symlink(outside, dir.pc() / "SUB");
    });
    const DosFiles::Opened opened = files.open(c.name);
    EXPECT_EQ(opened.error, DosError::path_not_found);
    EXPECT_FALSE(files.is_open(opened.handle));
    EXPECT_FALSE(fs::exists(outside / "NEW.TXT"));
    if (*c.outside_file) {
      EXPECT_EQ(fourplane_test::read_file(outside / c.outside_file), "outside");
    }
  }
}

}  // namespace
}  // namespace platform

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>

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

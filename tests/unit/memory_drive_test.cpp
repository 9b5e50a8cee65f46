// The drive kept in memory must open, read and write as the drive on a host directory does,
// wherever the program could tell them apart: each case runs on both, set up alike, and what
// each gives back, and what each holds after, must be the same.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/memory_drive.h"
#include "tests/support/fourplane_run.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using fourplane_test::Workdir;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The same drive twice: a host directory, and a drive in memory with the same entries.
struct TwoDrives {
  TwoDrives() {
    fs::create_directories(dir.pc() / "ART" / "OLD");
    fs::create_directories(dir.pc() / "EMPTY");
    dir.write("PIC.SCR", "picture");
    dir.write("ART/MOON.SCR", "moon");
    dir.write("ART/OLD/SUN", "");
    // A file with a second name (outside the drive) opens for reading only there.
    dir.write("RO.SCR", "read only");
    fs::create_hard_link(dir.pc() / "RO.SCR", dir.root() / "second-name");
    for (const char* name : {"ART", "ART/OLD", "EMPTY"}) {
      EXPECT_EQ(memory.make_directory(name), DosError::none);
    }
    EXPECT_EQ(memory.put_file("PIC.SCR", "picture"), DosError::none);
    EXPECT_EQ(memory.put_file("ART/MOON.SCR", "moon"), DosError::none);
    EXPECT_EQ(memory.put_file("ART/OLD/SUN", ""), DosError::none);
    EXPECT_EQ(memory.put_file("RO.SCR", "read only", true), DosError::none);
  }

  // What the drive on the host directory holds: each entry and the bytes of each file, named
  // as the drive in memory names them.
  std::map<std::string, std::string> on_disk() const {
    std::map<std::string, std::string> held;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.pc())) {
      std::string name = fs::relative(entry.path(), dir.pc()).string();
      std::replace(name.begin(), name.end(), '/', '\\');
      if (entry.is_directory()) {
        held[name + '\\'] = "";
      } else {
        held[name] = dir.read(fs::relative(entry.path(), dir.pc()).string());
      }
    }
    return held;
  }
  std::map<std::string, std::string> in_memory() const {
    std::map<std::string, std::string> held;
    for (const std::string& name : memory.names()) {
      const std::vector<std::uint8_t>* bytes = memory.file(name);
      held[name] = bytes ? std::string(bytes->begin(), bytes->end()) : "";
    }
    return held;
  }

  Workdir dir;
  MemoryDrive memory;
};

// What opening a name and using it gives back, told in a line.
std::string open_and_use(DosFiles& files, const std::string& name) {
  std::ostringstream told;
  const DosFiles::Opened opened = files.open(name);
  told << "open " << static_cast<int>(opened.error);
  if (opened.error != DosError::none) return told.str();
  // Bytes past the end must be read as zeros, not left as they were.
  std::array<std::uint8_t, 6> read;
  read.fill('?');
  told << ", read " << static_cast<int>(files.read(opened.handle, 2, read)) << " \""
       << std::string(read.begin(), read.end()) << '"';
  told << ", write " << static_cast<int>(files.write(opened.handle, 3, bytes_of("XY")));
  told << ", past the end " << static_cast<int>(files.write(opened.handle, 12, bytes_of("Z")));
  files.close(opened.handle);
  told << ", closed " << static_cast<int>(files.write(opened.handle, 0, bytes_of("W")));
  return told.str();
}

TEST(MemoryDrive, OpensReadsAndWritesAsTheHostDirectoryDoes) {
  const std::vector<std::string> names = {
      "pic.scr",
      "PIC.SCR",
      "/pic.scr",
      "..\\pic.scr",
      "art\\moon.scr",
      "ART/MOON.SCR",
      "art\\..\\pic.scr",
      "art\\old\\..\\moon.scr",
      "art\\old\\..\\..\\pic.scr",
      "art\\.\\moon.scr",
      "art\\old\\sun",
      "new.scr",
      "art\\new",
      "empty\\new.scr",
      "longername.scr",
      "x.abcd",
      "none\\x.scr",
      "pic.scr\\x",
      "art",
      "art\\old",
      "empty",
      "bad name",
      "con",
      "lpt1.scr",
      "a*.scr",
      "",
      "art\\",
      "ro.scr",
      "two.dots.scr",
      "\\\\pic.scr",
  };
  TwoDrives drives;
  DosFiles disk(drives.dir.pc());
  DosFiles memory(drives.memory);
  for (const std::string& name : names) {
    SCOPED_TRACE("name \"" + name + "\"");
    EXPECT_EQ(open_and_use(memory, name), open_and_use(disk, name));
  }
  EXPECT_EQ(drives.in_memory(), drives.on_disk());
}

TEST(MemoryDrive, RunsOutOfHandlesAndSpaceAsTheHostDirectoryDoes) {
  TwoDrives drives;
  DosFiles disk(drives.dir.pc());
  DosFiles memory(drives.memory);
  for (DosFiles* files : {&disk, &memory}) {
    for (int i = 0; i < DosFiles::max_handles; ++i) {
      ASSERT_EQ(files->open("F" + std::to_string(i)).error, DosError::none);
    }
    EXPECT_EQ(files->open("ONEMORE").error, DosError::too_many_files);
    EXPECT_EQ(files->open("pic.scr").error, DosError::too_many_files);
    files->close(3);
    const int handle = files->open("zoom").handle;
    EXPECT_EQ(handle, 3);
    files->limit_free_space(5);
    EXPECT_EQ(files->write(handle, 0, bytes_of("abc")), DosError::none);
    EXPECT_EQ(files->write(handle, 3, bytes_of("defg")), DosError::disk_full);
    EXPECT_EQ(files->write(handle, 9, bytes_of("h")), DosError::disk_full);
    files->close_all();
  }
  EXPECT_EQ(drives.in_memory(), drives.on_disk());
  EXPECT_EQ(drives.in_memory().at("ZOOM"), "abcde");
}

// Memory is no sparse disk: a drive in memory holds so much and no more, so that no write far
// past the end of a file can take the memory it would leave unwritten.
TEST(MemoryDrive, IsFullAtItsCapacity) {
  MemoryDrive drive(100);
  DosFiles files(drive);
  ASSERT_EQ(drive.put_file("A", std::string(60, 'a')), DosError::none);
  const int handle = files.open("B").handle;
  EXPECT_EQ(files.write(handle, 30, bytes_of(std::string(20, 'b'))), DosError::disk_full);
  EXPECT_EQ(drive.file("B")->size(), 40u);
  EXPECT_EQ(std::string(drive.file("B")->begin() + 30, drive.file("B")->end()), "bbbbbbbbbb");
  EXPECT_EQ(files.write(handle, std::uint64_t{1} << 40, bytes_of("c")), DosError::disk_full);
  EXPECT_EQ(drive.file("B")->size(), 40u);
  // Room comes back when a file goes.
  drive.remove_file("A");
  EXPECT_EQ(files.write(handle, 40, bytes_of(std::string(60, 'd'))), DosError::none);
  EXPECT_EQ(drive.file("B")->size(), 100u);
}

// As on a disk, a file whose name is gone stays readable through a handle open on it.
TEST(MemoryDrive, KeepsAFileOpenAfterItsNameGoes) {
  MemoryDrive drive;
  DosFiles files(drive);
  ASSERT_EQ(drive.put_file("ZOOM", "kept"), DosError::none);
  const int handle = files.open("zoom").handle;
  drive.remove_file("ZOOM");
  EXPECT_EQ(drive.file("ZOOM"), nullptr);
  std::array<std::uint8_t, 4> read{};
  EXPECT_EQ(files.read(handle, 0, read), DosError::none);
  EXPECT_EQ(std::string(read.begin(), read.end()), "kept");
  files.close(handle);
  EXPECT_TRUE(drive.names().empty());
}

}  // namespace
}  // namespace platform

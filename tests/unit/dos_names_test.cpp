/*
 * Checks how a typed DOS name becomes a path on the host, in two stages. The first test only
 * parses, comparing the parts and the error without touching a disk. The other two build a
 * directory tree first and then resolve names against its pc/ directory, because the answer
 * depends on what exists there. Together they hold the resolver to DOS spelling rules, to matching
 * without regard to case, and to staying below pc/.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/dos_names.h"
#include "tests/support/fourplane_run.h"

namespace platform {
namespace {

// Writes a parsed name back with backslashes, and a leading one only if it starts from the root,
// so names typed with either slash compare in one form.
std::string joined(const DosName& name) {
  std::string text = name.from_root ? "\\" : "";
  for (std::size_t i = 0; i < name.parts.size(); ++i) text += (i ? "\\" : "") + name.parts[i];
  return text;
}

TEST(DosNames, RulesOfTheEightThreeName) {
  struct Case {
    std::string typed;
    std::string parsed;  // empty: bad file name
  };
  // Characters past the eighth move into the extension, which keeps three: abcdefghijklmn ends as
  // ABCDEFGH.IJK. Device names are refused with an extension or in a subdirectory too, but only as
  // a whole name, so console passes.
  const std::vector<Case> cases = {
      {"pic.scr", "PIC.SCR"},
      {"egascrna.scr", "EGASCRNA.SCR"},
      {"zoom", "ZOOM"},
      {"abcdefghi.scr", ""},  // the ninth character starts an extension: a second dot
      {"abcdefghijkl", "ABCDEFGH.IJK"},
      {"abcdefghijklmn", "ABCDEFGH.IJK"},
      {"a.long", "A.LON"},
      {"pic.scr.scr", ""},
      {"a*b.scr", ""},
      {"a?.scr", ""},
      {"a b.scr", ""},
      {"a+b", ""},
      {"a,b", ""},
      {"a;b", ""},
      {"a[b]", ""},
      {"a\x01", ""},
      {"", ""},
      {".scr", ""},
      {"!#$%&'()-@^_{}~`.scr", ""},  // 20 name characters: the ninth starts an extension
      {"!#$%&'().-@^", "!#$%&'().-@^"},
      {"\x80\xff.scr", "\x80\xff.SCR"},
      {"art/pic.scr", "ART\\PIC.SCR"},
      {"art\\pic.scr", "ART\\PIC.SCR"},
      {"\\art\\pic.scr", "\\ART\\PIC.SCR"},
      {"..\\pic.scr", "..\\PIC.SCR"},
      {"art//pic", ""},
      {"con", ""},
      {"CON.scr", ""},
      {"nul", ""},
      {"com1.scr", ""},
      {"lpt3", ""},
      {"com5", "COM5"},
      {"console", "CONSOLE"},
      {"dev\\aux.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const ParsedDosName parsed = parse_dos_name(c.typed);
    if (c.parsed.empty()) {
      EXPECT_EQ(parsed.error, DosError::bad_file_name) << joined(parsed.name);
    } else {
      EXPECT_EQ(parsed.error, DosError::none);
      EXPECT_EQ(joined(parsed.name), c.parsed);
    }
  }
}

TEST(DosNames, ResolvesCaseInsensitivelyPreferringTheUpperCaseName) {
  fourplane_test::Workdir dir;
  const std::filesystem::path pc = dir.pc();
  std::filesystem::create_directory(pc / "Art");
  std::ofstream(pc / "Art" / "moon.scr") << "m";
  std::ofstream(pc / "pic.scr") << "a";
  // With both spellings on disk, the upper-case one must win; this needs a file system that tells
  // case apart.
  std::ofstream(pc / "PIC.SCR") << "b";

  ResolvedName moon = resolve_dos_name("ART\\Moon.Scr", pc);
  EXPECT_EQ(moon.error, DosError::none);
  EXPECT_TRUE(moon.exists);
  // Parts that exist keep their spelling on disk.
  EXPECT_EQ(moon.path, pc / "Art" / "moon.scr");

  const ResolvedName pic = resolve_dos_name("pic.scr", pc);
  EXPECT_EQ(pic.path, pc / "PIC.SCR");

  const ResolvedName fresh = resolve_dos_name("art/new.scr", pc);
  EXPECT_EQ(fresh.error, DosError::none);
  EXPECT_FALSE(fresh.exists);
  // A missing last part is no error: it comes back in upper case under the directory's real
  // spelling, with exists false.
  EXPECT_EQ(fresh.path, pc / "Art" / "NEW.SCR");

  EXPECT_EQ(resolve_dos_name("none\\pic.scr", pc).error, DosError::path_not_found);
  // A file where a directory is wanted.
  EXPECT_EQ(resolve_dos_name("pic.scr\\x", pc).error, DosError::path_not_found);
}

// The outside etc/x and x are bait: names that climb with .. must land on the same names inside
// pc/.
TEST(DosNames, NoNameReachesOffTheDrive) {
  fourplane_test::Workdir dir;
  // The drive is pc/; beside it, what a name must never reach.
  const std::filesystem::path pc = dir.pc();
  std::filesystem::create_directories(pc / "A");
  std::filesystem::create_directories(pc / "ETC");
  std::filesystem::create_directories(dir.root() / "etc");
  std::ofstream(dir.root() / "etc" / "x") << "outside";
  std::ofstream(dir.root() / "x") << "outside";
  std::filesystem::create_symlink(dir.root() / "etc", pc / "LINK");
  std::filesystem::create_symlink("../etc", pc / "A" / "UP");
  struct Case {
    std::string typed;
    DosError error;
    std::filesystem::path path;  // relative to the drive
  };
  // A .. at the root stays there: a\..\a\..\..\a\x goes in, out, in, out, stays, then gives A/X. A
  // name that ends on .. has no file part and is refused. A link is refused even when a later ..
  // would cancel it.
  const std::vector<Case> cases = {
      {"..\\..\\etc\\x", DosError::none, "ETC/X"},
      {"\\etc\\x", DosError::none, "ETC/X"},
      {"/etc/x", DosError::none, "ETC/X"},
      {"a\\..\\..\\x", DosError::none, "X"},
      {"..\\x", DosError::none, "X"},
      {"a\\..\\a\\..\\..\\a\\x", DosError::none, "A/X"},
      {"..", DosError::bad_file_name, ""},
      {"a\\..", DosError::bad_file_name, ""},
      {"link\\x", DosError::path_not_found, ""},
      {"a\\up\\x", DosError::path_not_found, ""},
      {"\\link\\..\\..\\x", DosError::path_not_found, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const ResolvedName resolved = resolve_dos_name(c.typed, pc);
    EXPECT_EQ(resolved.error, c.error);
    // A refused name has no path to compare.
    if (c.error != DosError::none) continue;
    EXPECT_EQ(resolved.path, pc / c.path);
    // No X exists inside pc/, so finding a file would mean the name had reached the bait.
    EXPECT_FALSE(resolved.exists);
  }
}

}  // namespace
}  // namespace platform

// scrtool's output written aside and renamed into place: what appears at the output while the
// new file is being written (another program, a user) is never replaced unless --force allows
// it, and a refusal there leaves nothing of the new file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fourplane_run.h"
#include "tools/scrtool/output_file.h"

namespace {

using fourplane_test::names_in;
using fourplane_test::Workdir;

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ScrtoolOutputFile, WhatAppearsAtTheOutputDuringTheWriteIsKeptAndNothingIsLeftBeside) {
  struct Case {
    const char* what;
    bool force;
    std::function<void(const std::filesystem::path&)> plant;
    std::string reason;
    std::string kept;  // what the output holds afterwards, read through it
  };
  const std::vector<Case> cases = {
      {"a file, without --force", false,
       [](const std::filesystem::path& out) { write_file(out, "theirs"); },
       "exists; use --force to overwrite it", "theirs"},
      {"a directory, with --force", true,
       [](const std::filesystem::path& out) { std::filesystem::create_directory(out); },
       "it is a directory", ""},
      {"a link to a file, with --force", true,
       [](const std::filesystem::path& out) {
         write_file(out.parent_path() / "target", "target's");
         std::filesystem::create_symlink("target", out);
       },
       "it is a symbolic link, and only an ordinary file is ever replaced", "target's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    const std::filesystem::path out = dir.pc() / "OUT.SCR";
    bool planted = false;
    const std::string problem = scrtool::write_file_safely(out, "ours", c.force, {}, [&] {
      c.plant(out);
      planted = true;
    });
    ASSERT_TRUE(planted);
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    if (!c.kept.empty()) {
      EXPECT_EQ(fourplane_test::read_file(out), c.kept);
    }
    for (const std::string& name : names_in(dir.pc())) EXPECT_NE(name[0], '.') << name;
  }
}

}  // namespace

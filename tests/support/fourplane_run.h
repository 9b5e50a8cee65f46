#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/picture.h"

namespace fourplane_test {

// A fresh temporary directory for one run: pc/ is the emulated PC's working directory (what
// the program sees), and the key script, trace and standard error live beside it.
class Workdir {
 public:
  Workdir();
  ~Workdir();
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path pc() const { return root_ / "pc"; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  void put_picture(const Picture& picture, const std::string& name = "EGASCRNA.SCR") const;
  Picture captured(int number = 1) const;

 private:
  std::filesystem::path root_;
};

struct RunResult {
  int status = -1;
  std::vector<std::string> trace;  // one entry per line
  std::string standard_error;
  std::string standard_output;

  // The trace lines "text ..." only, without their "text " prefix.
  std::vector<std::string> text_rows() const;
  int count(const std::string& line) const;
  // Whether the program ended by itself with status 0 and wrote no error report nor the break
  // message on the way: status 0 alone is shared by a normal end, a failure and a break.
  bool ended_without_a_report() const;
  // Whether a text row is the error report of this message.
  bool reports(const std::string& message) const;
};

// Runs fourplane --headless with this key script in the work directory's pc/.
RunResult run_headless(const Workdir& dir, const std::string& keys,
                       const std::vector<std::string>& extra_args = {}, bool as_nobody = false);
// Runs a program with these arguments in pc/.
// With as_nobody (and the test running as root), the program runs as the user nobody, for
// whom file permissions hold.
RunResult run_binary(const std::string& binary, const Workdir& dir,
                     const std::vector<std::string>& args, bool as_nobody = false);
// Runs fourplane with exactly these arguments (no --headless added) in pc/.
RunResult run_fourplane(const Workdir& dir, const std::vector<std::string>& args);

// Whether row is an error report of this message: "MSG in line N of module M at address
// SSSS:OOOO", with decimal N, a module name of 1 to 8 characters and upper-case hex digits.
bool is_report_row(const std::string& row, const std::string& message);
// Whether row is the error report of any message.
bool is_any_report_row(const std::string& row);

// Keys that load the default picture EGASCRNA.SCR.
inline const std::string load_default = "<Enter><Enter>";
inline const std::string capture = "<LShift><LShift>";

std::string read_file(const std::filesystem::path& path);
// The names in a directory, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);
std::string fourplane_binary();
// Whether FOURPLANE_BINARY in the environment points the tests at another build than the one
// beside them (the Node build's wrapper script, say).
bool testing_another_build();
// Whether the binary under test is the Node build (FOURPLANE_BINARY names its wrapper), where
// a test of what only the native binary can do is skipped, with its reason.
bool runs_the_node_build();

}  // namespace fourplane_test

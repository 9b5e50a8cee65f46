/*
 * Runs the editor under test as a child process in a throwaway directory and turns what it leaves
 * behind into values the tests can check. A Workdir holds the working directory the child starts
 * in, while the key script, the trace and the child's output lie one level up in its root.
 * run_headless writes the keys and clears the old trace, then run_binary forks, waits and collects
 * exit status, output and trace lines into a RunResult. The RunResult queries work only on those
 * stored lines, so they stay usable after the directory is gone.
 */
#include "tests/support/fourplane_run.h"

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fourplane_test {

// FOURPLANE_BINARY in the environment runs another build of the same editor (the Node build's
// wrapper script, say) instead of the one built beside the tests.
std::string fourplane_binary() {
  const char* chosen = std::getenv("FOURPLANE_BINARY");
  // A variable that is set but empty counts as unset, and the path compiled in as the macro is
  // used.
  return chosen && *chosen ? chosen : FOURPLANE_BINARY;
}

bool testing_another_build() {
  return fourplane_binary() != FOURPLANE_BINARY;
}

bool runs_the_node_build() {
  // The Node build is started by a script that runs node on its JavaScript.
  std::ifstream in(fourplane_binary(), std::ios::binary);
  std::string start(256, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  // Cut back to the bytes really read: a shorter file leaves padding, and a file that did not open
  // leaves an empty string, which gives false.
  start.resize(static_cast<std::size_t>(in.gcount()));
  return start.starts_with("#!") && start.find("exec node ") != std::string::npos;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

Workdir::Workdir() {
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string of
  // its own.
  std::string pattern = (std::filesystem::temp_directory_path() / "fourplane-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  std::filesystem::create_directory(pc());
}

Workdir::~Workdir() {
  // Every filesystem call here takes the error code, since an exception leaving a destructor would
  // end the test program.
  std::error_code error;
  // A test may have taken permissions away; give them back so the tree can go.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // The iterator enters a directory only on the next increment, so the permissions are back
    // before its contents are listed.
    if (it->is_directory(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  std::filesystem::remove_all(root_, error);
}

void Workdir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(pc() / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Workdir::read(const std::string& name) const {
  return read_file(pc() / name);
}

bool Workdir::exists(const std::string& name) const {
  return std::filesystem::exists(pc() / name);
}

void Workdir::put_picture(const Picture& picture, const std::string& name) const {
  write(name, picture.to_scr());
}

Picture Workdir::captured(int number) const {
  char name[32];
  std::snprintf(name, sizeof name, "SNAP%04d.SCR", number);
  return Picture::from_scr(read(name));
}

std::vector<std::string> RunResult::text_rows() const {
  std::vector<std::string> rows;
  for (const std::string& line : trace) {
    if (line.starts_with("text ")) rows.push_back(line.substr(5));
  }
  return rows;
}

int RunResult::count(const std::string& line) const {
  return static_cast<int>(std::count(trace.begin(), trace.end(), line));
}

bool RunResult::reports(const std::string& message) const {
  const std::vector<std::string> rows = text_rows();
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return is_report_row(row, message); });
}

bool is_report_row(const std::string& row, const std::string& message) {
  std::size_t at = 0;
  auto literal = [&](std::string_view text) {
    if (row.compare(at, text.size(), text) != 0) return false;
    at += text.size();
    return true;
  };
  // Takes as many characters as it can up to most and never gives any back. A sixth digit is
  // therefore left over and makes the literal after it fail.
  auto run_of = [&](auto accepts, std::size_t least, std::size_t most) {
    std::size_t n = 0;
    while (at < row.size() && n < most && accepts(row[at])) ++at, ++n;
    return n >= least;
  };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  // Stopping at a space leaves " at address " whole for the next literal.
  auto module_char = [](char c) { return c != ' '; };
  return literal(message) && literal(" in line ") && run_of(digit, 1, 5) &&
         literal(" of module ") && run_of(module_char, 1, 8) && literal(" at address ") &&
         run_of(hex, 4, 4) && literal(":") && run_of(hex, 4, 4) && at == row.size();
}

bool RunResult::ended_without_a_report() const {
  const std::vector<std::string> rows = text_rows();
  return status == 0 && !trace.empty() && trace.back() == "end 0" &&
         std::none_of(rows.begin(), rows.end(), [](const std::string& row) {
           return row == "*Break*" || is_any_report_row(row);
         });
}

bool is_any_report_row(const std::string& row) {
  // The message may itself contain " in line ", so each occurrence is tried as its end; an empty
  // message is not accepted.
  for (std::size_t at = row.find(" in line "); at != std::string::npos;
       at = row.find(" in line ", at + 1)) {
    if (at > 0 && is_report_row(row, row.substr(0, at))) return true;
  }
  return false;
}

RunResult run_binary(const std::string& binary, const Workdir& dir,
                     const std::vector<std::string>& args, bool as_nobody) {
  const std::string err_path = (dir.root() / "stderr.txt").string();
  const std::string out_path = (dir.root() / "stdout.txt").string();
  const std::string pc = dir.pc().string();
  std::vector<std::string> argv_strings = {binary};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_strings, which must not grow or change from here until execv.
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Opened before the change of user, so the child needs no rights of its own to create these
    // files.
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_in = open("/dev/null", O_RDONLY);
    if (err < 0 || out < 0 || null_in < 0 || chdir(pc.c_str()) != 0) _exit(127);
    // These runs never open a window.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    dup2(err, 2);
    dup2(out, 1);
    dup2(null_in, 0);
    if (as_nobody && geteuid() == 0) {
      constexpr uid_t nobody = 65534;
      // The user id goes last: once it is given up, the process may no longer change its groups.
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit keeps the child from flushing stdio buffers copied from
    // the test process or running its exit handlers.
    _exit(127);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  RunResult result;
  // Death by a signal is reported as a shell does it: signal 11 gives 139.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.standard_error = read_file(err_path);
  result.standard_output = read_file(out_path);
  const std::filesystem::path trace_path = dir.root() / "trace.txt";
  // A run that wrote no trace gives an empty list, which ended_without_a_report counts as a
  // failure.
  if (std::filesystem::exists(trace_path)) {
    std::istringstream lines(read_file(trace_path));
    for (std::string line; std::getline(lines, line);) result.trace.push_back(line);
  }
  return result;
}

RunResult run_fourplane(const Workdir& dir, const std::vector<std::string>& args) {
  return run_binary(fourplane_binary(), dir, args);
}

RunResult run_headless(const Workdir& dir, const std::string& keys,
                       const std::vector<std::string>& extra_args, bool as_nobody) {
  {
    // The inner scope closes the file, so the keys are on disk before the child starts.
    std::ofstream out(dir.root() / "keys.txt", std::ios::binary);
    out << keys;
  }
  // A trace left by an earlier run in the same directory would otherwise pass for this run's if
  // the child died early.
  std::filesystem::remove(dir.root() / "trace.txt");
  std::vector<std::string> args = {"--headless", "--keys", (dir.root() / "keys.txt").string(),
                                   "--trace", (dir.root() / "trace.txt").string()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  return run_binary(fourplane_binary(), dir, args, as_nobody);
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fourplane_test

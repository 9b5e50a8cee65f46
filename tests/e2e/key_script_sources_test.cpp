// Key scripts from any source (a file, a pipe, a device, standard input) and of any size: the
// editor's memory stays flat, a script past the limit is refused before the run starts, and a
// script read from a pipe types exactly what the same file types.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// The address space a native run gets: far less than the attacks took, far more than a run
// needs. A sanitized build reserves terabytes of shadow memory, and the Node build's engine
// reserves its own, so they run without it; their peak memory is still compared.
constexpr rlim_t address_space_bytes = 512ull << 20;
// How much more than a run with a tiny script a run may take at its peak.
constexpr long flat_kilobytes = 32 * 1024;

struct Outcome {
  int status = -1;
  long peak_kilobytes = 0;
  std::string standard_error;
  std::vector<std::string> trace;
};

bool address_space_may_be_limited() {
  return !sanitized && !testing_another_build();
}

// Runs fourplane --headless with these arguments in dir's pc/, standard input from input (or
// /dev/null), the trace to trace.txt beside pc/; ended after a minute at most.
Outcome run_guarded(const Workdir& dir, std::vector<std::string> args, int input = -1) {
  const std::string err_path = (dir.root() / "stderr.txt").string();
  const fs::path trace_path = dir.root() / "trace.txt";
  fs::remove(trace_path);
  args.insert(args.begin(), {fourplane_binary(), "--headless", "--trace", trace_path.string()});
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string pc = dir.pc().string();
  const bool limit = address_space_may_be_limited();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    if (err < 0 || in < 0 || chdir(pc.c_str()) != 0) _exit(127);
    dup2(err, 2);
    dup2(err, 1);
    dup2(in, 0);
    const rlimit space{address_space_bytes, address_space_bytes};
    if (limit && setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
    alarm(60);  // a run that hangs fails instead
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wait_status = 0;
  rusage usage{};
  wait4(pid, &wait_status, 0, &usage);
  Outcome outcome;
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  outcome.peak_kilobytes = usage.ru_maxrss;
  outcome.standard_error = read_file(err_path);
  if (fs::exists(trace_path)) {
    std::istringstream lines(read_file(trace_path));
    for (std::string line; std::getline(lines, line);) outcome.trace.push_back(line);
  }
  return outcome;
}

// A process that writes text into a pipe, once or over and over until the reader goes;
// its read end is handed out.
class PipeWriter {
 public:
  PipeWriter(std::string text, bool endless) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[0]);
      signal(SIGPIPE, SIG_DFL);
      alarm(60);
      do {
        for (std::size_t put = 0; put < text.size();) {
          const ssize_t n = write(ends[1], text.data() + put, text.size() - put);
          if (n <= 0) _exit(0);
          put += static_cast<std::size_t>(n);
        }
      } while (endless);
      _exit(0);
    }
    close(ends[1]);
    read_end_ = ends[0];
  }
  ~PipeWriter() {
    if (read_end_ >= 0) close(read_end_);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;
  int read_end() const { return read_end_; }

 private:
  pid_t pid_ = -1;
  int read_end_ = -1;
};

int line_count(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The attacks as they came: each ends in one line and status 2, its memory flat.
TEST(KeyScriptSources, EndlessOrHugeScriptsAreRefusedInFlatMemory) {
  Workdir dir;
  dir.write("small.txt", load_default + "g");
  const Outcome small = run_guarded(dir, {"--keys", "small.txt"});
  ASSERT_EQ(small.status, 0) << small.standard_error;
  { std::ofstream sparse(dir.pc() / "sparse.txt", std::ios::binary); }
  fs::resize_file(dir.pc() / "sparse.txt", 2ull << 30);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool endless_pipe;
  };
  const std::vector<Case> cases = {
      {"the zero device", {"--keys", "/dev/zero"}, false},
      {"an endless pipe on standard input", {"--keys", "-"}, true},
      {"a 2 GB sparse file", {"--keys", "sparse.txt"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<PipeWriter> writer;
    std::string keys;
    while (keys.size() < 65'536) keys += "<Right>a";
    if (c.endless_pipe) writer.emplace(keys, true);
    const Outcome run = run_guarded(dir, c.args, writer ? writer->read_end() : -1);
    EXPECT_EQ(run.status, 2) << run.standard_error;
    EXPECT_EQ(line_count(run.standard_error), 1) << run.standard_error;
    EXPECT_NE(run.standard_error.find("longer than 64 MiB"), std::string::npos)
        << run.standard_error;
    EXPECT_TRUE(run.trace.empty());
    EXPECT_LE(run.peak_kilobytes, small.peak_kilobytes + flat_kilobytes)
        << "a tiny script peaked at " << small.peak_kilobytes << " KB";
  }
}

// Line breaks are ignored: this many of them put the next token across the pieces a script
// is read in.
std::string padded(const std::string& keys) {
  return load_default + std::string(65'531, '\n') + keys;
}

// Each source types the script as the file does, tokens cut between pieces included.
TEST(KeyScriptSources, EverySourceTypesWhatTheFileTypes) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  const std::string keys = "<Right*3>zc<Down*3>s" + capture + "g";
  dir.write("plain.txt", load_default + keys);
  const Outcome expected = run_guarded(dir, {"--keys", "plain.txt"});
  ASSERT_EQ(expected.status, 0) << expected.standard_error;
  ASSERT_TRUE(dir.exists("SNAP0001.SCR"));
  const std::string expected_capture = dir.read("SNAP0001.SCR");

  dir.write("padded.txt", padded(keys));
  // Standard input that was read from before: the script is what is left of it.
  dir.write("behind.txt", "NOPE<Enter>" + padded(keys));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool pipe;
    bool behind;
  };
  const std::vector<Case> cases = {
      {"the file", {"--keys", "padded.txt"}, false, false},
      {"a pipe", {"--keys", "-"}, true, false},
      {"standard input, partly read", {"--keys", "-"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir.pc() / "SNAP0001.SCR");
    fs::remove(dir.pc() / "SNAP0001.PNG");
    std::optional<PipeWriter> writer;
    if (c.pipe) writer.emplace(padded(keys), false);
    int input = writer ? writer->read_end() : -1;
    if (c.behind) {
      input = open((dir.pc() / "behind.txt").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(lseek(input, 11, SEEK_SET), 11);
    }
    const Outcome run = run_guarded(dir, c.args, input);
    if (c.behind) close(input);
    EXPECT_EQ(run.status, 0) << run.standard_error;
    EXPECT_EQ(run.trace, expected.trace);
    ASSERT_TRUE(dir.exists("SNAP0001.SCR"));
    EXPECT_TRUE(dir.read("SNAP0001.SCR") == expected_capture);
  }
}

// A refusal far into a script read from a pipe names its exact place, before the run starts.
TEST(KeyScriptSources, RefusalFromAPipeNamesItsPlace) {
  Workdir dir;
  PipeWriter writer(std::string(100'000, '\n') + "ab" + std::string(70'000, 'c') + "<Bogus>g",
                    false);
  const Outcome run = run_guarded(dir, {"--keys", "-"}, writer.read_end());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(line_count(run.standard_error), 1) << run.standard_error;
  EXPECT_NE(run.standard_error.find("unknown key name <Bogus> at line 100001, column 70003"),
            std::string::npos)
      << run.standard_error;
  EXPECT_TRUE(run.trace.empty());
  EXPECT_FALSE(dir.exists("EGASCRNA.SCR"));
}

// A refusal names the script as the user knows it: the file by its name, standard input as
// such (it has no name of its own), whether it is a file or a pipe.
TEST(KeyScriptSources, RefusalNamesTheScriptsSource) {
  Workdir dir;
  const std::string bad = "ab<Bogus>";
  dir.write("bad.txt", bad);
  const std::string refusal = ": unknown key name <Bogus> at line 1, column 3\n";
  struct Case {
    const char* what;
    std::string script;
    bool pipe;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a file", "bad.txt", false, "fourplane: key script bad.txt" + refusal},
      {"standard input, a file", "-", false, "fourplane: key script - (standard input)" + refusal},
      {"standard input, a pipe", "-", true, "fourplane: key script - (standard input)" + refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<PipeWriter> writer;
    if (c.pipe) writer.emplace(bad, false);
    const int input =
        writer ? writer->read_end() : open((dir.pc() / "bad.txt").c_str(), O_RDONLY | O_CLOEXEC);
    const Outcome run = run_guarded(dir, {"--keys", c.script}, input);
    if (!writer) close(input);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.standard_error, c.error);
    EXPECT_TRUE(run.trace.empty());
  }
}

}  // namespace
}  // namespace fourplane_test

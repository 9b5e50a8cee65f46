// The editor against a hostile or failing machine: planted links, racing editors, full disks,
// signals, closed descriptors, names that try to leave the drive, a trace that cannot be
// written and names too long or too odd to echo. Whatever happens, no file is replaced or
// written through a link, and every capture file under a SNAP name is complete.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

namespace fs = std::filesystem;

const std::string outside_text = "outside the capture directory\n";

// Pixels with no pattern to compress, so that the PNG is large.
Picture noisy_picture() {
  Picture picture;
  std::uint32_t state = 12345;
  for (std::uint8_t& pixel : picture.pixels) {
    state = state * 1103515245u + 12345u;
    pixel = static_cast<std::uint8_t>(state >> 16 & 15);
  }
  return picture;
}

bool is_snap_name(const std::string& name) {
  return name.size() == 12 && name.starts_with("SNAP") &&
         std::all_of(name.begin() + 4, name.begin() + 8,
                     [](char c) { return c >= '0' && c <= '9'; }) &&
         (name.ends_with(".SCR") || name.ends_with(".PNG"));
}

// Every SNAP file in dir is complete: an ordinary file, an SCR of the full size, a PNG that
// decodes to the whole screen. Returns the number of files checked.
int expect_complete_captures(const fs::path& dir) {
  int checked = 0;
  for (const std::string& name : names_in(dir)) {
    if (!name.starts_with("SNAP")) continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(is_snap_name(name));
    const fs::path path = dir / name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    if (name.ends_with(".SCR")) {
      EXPECT_EQ(fs::file_size(path), complete_file_size);
    } else {
      int w = 0;
      int h = 0;
      EXPECT_NO_THROW(read_png(path.string(), w, h));
      EXPECT_EQ(w, width);
      EXPECT_EQ(h, height);
    }
    ++checked;
  }
  return checked;
}

std::vector<std::string> capture_failures(const RunResult& run) {
  std::vector<std::string> lines;
  for (const std::string& line : run.trace) {
    if (line.starts_with("capture-failed ")) lines.push_back(line);
  }
  return lines;
}

// Starts fourplane in dir's pc/ with these arguments; in the child, adjust runs after the
// standard descriptors are set up (stdin /dev/null, stdout and stderr to files beside pc/).
pid_t start(const Workdir& dir, const std::vector<std::string>& args,
            const std::function<void()>& adjust = {}) {
  const std::string err_path = (dir.root() / "stderr.txt").string();
  const std::string out_path = (dir.root() / "stdout.txt").string();
  std::vector<std::string> argv_strings = {fourplane_binary()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string pc = dir.pc().string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_in = open("/dev/null", O_RDONLY);
    if (err < 0 || out < 0 || null_in < 0 || chdir(pc.c_str()) != 0) _exit(127);
    dup2(err, 2);
    dup2(out, 1);
    dup2(null_in, 0);
    for (const int fd : {err, out, null_in}) {
      if (fd > 2) close(fd);
    }
    if (adjust) adjust();
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

std::vector<std::string> headless_args(const Workdir& dir, const std::string& keys) {
  {
    std::ofstream out(dir.root() / "keys.txt", std::ios::binary);
    out << keys;
  }
  return {"--headless", "--keys", (dir.root() / "keys.txt").string(), "--trace",
          (dir.root() / "trace.txt").string()};
}

std::string repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// Tells whether a file is opened by anyone from now on (inotify on the file itself: a
// status query is no open).
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      throw std::runtime_error("cannot watch " + path.string());
    }
  }
  ~OpenWatch() { close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool opened() const {
    alignas(inotify_event) char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

// A Unix socket bound at path, as a server leaves one.
class BoundSocket {
 public:
  explicit BoundSocket(const fs::path& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (fd_ < 0 || name.size() >= sizeof address.sun_path) throw std::runtime_error("no socket");
    name.copy(address.sun_path, name.size());
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot bind " + name);
    }
  }
  ~BoundSocket() { close(fd_); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

 private:
  int fd_;
};

// Makes a device node, as only root may; false (the test then skips) otherwise.
bool make_device(const fs::path& path, mode_t kind, unsigned major_number, unsigned minor_number) {
  return mknod(path.c_str(), kind | 0666, makedev(major_number, minor_number)) == 0;
}

// --- Captures ---------------------------------------------------------------------------

TEST(CaptureSafety, PlantedLinksAndTakenNumbersAreNeverWrittenThrough) {
  struct Case {
    const char* what;
    std::vector<std::string> present;  // ordinary files planted first
    std::string link;                  // then a link of this name to a file outside
    bool outside_exists;               // the link's target exists (else it dangles)
    std::string expected;              // the capture's trace line
  };
  const std::vector<Case> cases = {
      {"link SNAP0001.SCR", {}, "SNAP0001.SCR", true, "capture SNAP0002.SCR"},
      {"link SNAP0001.PNG", {}, "SNAP0001.PNG", true, "capture SNAP0002.SCR"},
      {"dangling SNAP0001.SCR", {}, "SNAP0001.SCR", false, "capture SNAP0002.SCR"},
      {"past 9999", {"SNAP9999.PNG"}, "OTHER.TXT", true, ""},
      {"past 9999, link SCR", {"SNAP9999.SCR"}, "SNAP10000.SCR", true, ""},
      {"past 9999, link PNG", {"SNAP9999.SCR"}, "SNAP10000.PNG", true, ""},
      {"past 9999, lower case", {"snap9999.png"}, "SNAP10000.PNG", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    dir.put_picture(patterned_picture());
    for (const std::string& name : c.present) dir.write(name, "taken");
    const fs::path outside = dir.root() / "outside.txt";
    if (c.outside_exists) std::ofstream(outside, std::ios::binary) << outside_text;
    fs::create_symlink(outside, dir.pc() / c.link);
    std::vector<std::string> before = names_in(dir.pc());

    const RunResult run = run_headless(dir, load_default + capture + "g");
    EXPECT_EQ(run.status, 0);
    if (c.outside_exists) {
      EXPECT_TRUE(read_file(outside) == outside_text);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    }
    EXPECT_TRUE(fs::is_symlink(dir.pc() / c.link));
    fs::remove(dir.pc() / c.link);
    std::erase(before, c.link);
    for (const std::string& name : c.present) EXPECT_TRUE(dir.read(name) == "taken");
    if (c.expected.empty()) {
      // No number is left: nothing written, the trace says why.
      EXPECT_EQ(names_in(dir.pc()), before);
      EXPECT_EQ(capture_failures(run).size(), 1u);
      EXPECT_EQ(run.count("capture SNAP10000.SCR"), 0);
    } else {
      EXPECT_EQ(run.count(c.expected), 1);
      EXPECT_TRUE(dir.read("SNAP0002.SCR") == patterned_picture().to_scr());
      EXPECT_EQ(expect_complete_captures(dir.pc()), 2);
      // Nothing else is left behind.
      std::vector<std::string> after = before;
      after.insert(after.end(), {"SNAP0002.PNG", "SNAP0002.SCR"});
      std::sort(after.begin(), after.end());
      EXPECT_EQ(names_in(dir.pc()), after);
    }
  }
}

TEST(CaptureSafety, SixEditorsCapturingAtOnceEachGetTheirOwnNumbers) {
  constexpr int editors = 6;
  constexpr int captures_each = 5;
  Workdir shared;
  const fs::path snaps = shared.root() / "snaps";
  fs::create_directory(snaps);
  std::vector<std::unique_ptr<Workdir>> dirs;
  std::vector<std::vector<std::string>> args;
  for (int i = 0; i < editors; ++i) {
    dirs.push_back(std::make_unique<Workdir>());
    dirs.back()->put_picture(patterned_picture());
    args.push_back(
        headless_args(*dirs.back(), load_default + repeat(capture, captures_each) + "g"));
    args.back().insert(args.back().end(), {"--capture-dir", snaps.string()});
  }
  std::vector<pid_t> pids;
  for (int i = 0; i < editors; ++i) pids.push_back(start(*dirs[i], args[i]));
  std::set<std::string> traced;
  for (int i = 0; i < editors; ++i) {
    EXPECT_EQ(wait_for(pids[i]), 0);
    std::ifstream trace(dirs[i]->root() / "trace.txt");
    for (std::string line; std::getline(trace, line);) {
      if (line.starts_with("capture")) traced.insert(line);
    }
  }
  EXPECT_EQ(traced.size(), static_cast<std::size_t>(editors * captures_each));
  EXPECT_EQ(expect_complete_captures(snaps), 2 * editors * captures_each);
  for (const std::string& line : traced) {
    const std::string scr = line.substr(line.find(' ') + 1);
    EXPECT_TRUE(read_file(snaps / scr) == patterned_picture().to_scr()) << scr;
    EXPECT_TRUE(fs::exists(snaps / (scr.substr(0, 8) + ".PNG"))) << scr;
  }
  EXPECT_EQ(names_in(snaps).size(), static_cast<std::size_t>(2 * editors * captures_each));
}

TEST(CaptureSafety, FullDiskLeavesNothingBehindAndTheTraceSaysSo) {
  // Too small for the picture file; room for the picture file but not the PNG; no file left
  // to create at all (the directory takes the one inode).
  for (const char* size : {"size=64k", "size=116k", "size=1m,nr_inodes=1"}) {
    SCOPED_TRACE(size);
    Workdir dir;
    dir.put_picture(noisy_picture());
    const fs::path snaps = dir.root() / "snaps";
    fs::create_directory(snaps);
    const fourplane_test::MountedTmpfs small(snaps, size);
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const RunResult run =
        run_headless(dir, load_default + capture + "g", {"--capture-dir", snaps.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(names_in(snaps), std::vector<std::string>{});
    EXPECT_EQ(capture_failures(run), std::vector<std::string>{"capture-failed disk full"});
  }
}

// A limit on the size of files a process may write (ulimit -f): the capture fails with the
// reason, and nothing of it is left.
TEST(CaptureSafety, AFileSizeLimitFailsTheCaptureWithItsReason) {
  Workdir dir;
  dir.put_picture(noisy_picture());
  const pid_t pid = start(dir, headless_args(dir, load_default + capture + "g"), [] {
    // Past the limit a write fails (EFBIG) instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{60'000, 60'000};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(wait_for(pid), 0);
  std::vector<std::string> trace;
  std::ifstream in(dir.root() / "trace.txt");
  for (std::string line; std::getline(in, line);) trace.push_back(line);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "capture-failed write error: File too large"),
            1);
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const std::string& line) { return line.starts_with("capture "); }),
            0);
  EXPECT_EQ(names_in(dir.pc()), std::vector<std::string>{"EGASCRNA.SCR"});
}

// Permissions bind every user but root; these runs start the program as nobody.
bool nobody_can_run(const Workdir& dir) {
  return run_binary(fourplane_binary(), dir, {"--version"}, true).status == 0;
}

TEST(CaptureSafety, DirectoryThatCannotBeListedOrWrittenIsAFailure) {
  using fs::perms;
  struct Case {
    const char* what;
    perms mode;
    std::string why;  // what the trace says
  };
  const std::vector<Case> cases = {
      {"not listable", perms::owner_all | perms::others_write | perms::others_exec,
       "capture-failed capture directory unreadable: Permission denied"},
      {"not writable", perms::owner_all | perms::others_read | perms::others_exec,
       "capture-failed capture directory not writable: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    if (!nobody_can_run(dir)) GTEST_SKIP() << "the binary is out of reach of user nobody";
    dir.put_picture(patterned_picture());
    fs::permissions(dir.root(), perms::all);
    fs::permissions(dir.pc(), perms::all);
    fs::permissions(dir.pc() / "EGASCRNA.SCR", perms::all);
    const fs::path snaps = dir.root() / "snaps";
    fs::create_directory(snaps);
    std::ofstream(snaps / "SNAP0001.SCR") << "earlier";
    fs::permissions(snaps / "SNAP0001.SCR", perms::all);
    fs::permissions(snaps, c.mode);
    const RunResult run =
        run_headless(dir, load_default + capture + "g", {"--capture-dir", snaps.string()}, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(read_file(snaps / "SNAP0001.SCR") == "earlier");
    EXPECT_EQ(names_in(snaps), std::vector<std::string>{"SNAP0001.SCR"});
    EXPECT_EQ(capture_failures(run), std::vector<std::string>{c.why}) << run.standard_error;
  }
}

TEST(CaptureSafety, SignalsThatEndTheRunLeaveOnlyCompleteCaptures) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Workdir dir;
    dir.put_picture(noisy_picture());
    const pid_t pid = start(dir, headless_args(dir, load_default + repeat(capture, 400) + "g"));
    // Strike while the captures are being written.
    for (int i = 0; i < 2000 && names_in(dir.pc()).size() < 9; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(700 * signal_number));
    kill(pid, signal_number);
    EXPECT_EQ(wait_for(pid), 128 + signal_number);
    EXPECT_GE(expect_complete_captures(dir.pc()), 8);
    // A capture is both files or neither.
    for (const std::string& name : names_in(dir.pc())) {
      EXPECT_TRUE(name == "EGASCRNA.SCR" || is_snap_name(name)) << name;
      if (!is_snap_name(name)) continue;
      const std::string other = name.substr(0, 9) + (name.ends_with(".SCR") ? "PNG" : "SCR");
      EXPECT_TRUE(dir.exists(other)) << name << " without " << other;
    }
  }
}

// --- Standard descriptors -----------------------------------------------------------------

TEST(Descriptors, ClosedAtStartTheyNeverLandInAFile) {
  Picture picture = patterned_picture();
  picture.palette[3] = 64;  // over 63: the loader ends in the error report
  struct Case {
    const char* what;
    std::vector<int> closed;
  };
  const std::vector<Case> cases = {
      {"stderr", {2}},
      {"stdout and stderr", {1, 2}},
      {"all three", {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    dir.put_picture(picture);
    std::vector<std::string> args = headless_args(dir, load_default + "<Enter>");
    args.resize(3);  // no trace: the picture would be the first file opened
    const pid_t pid = start(dir, args, [&] {
      for (const int fd : c.closed) close(fd);
    });
    EXPECT_EQ(wait_for(pid), 0);
    EXPECT_TRUE(dir.read("EGASCRNA.SCR") == picture.to_scr());
  }
}

// With a trace, the trace is the first file opened: were a closed descriptor left free, the
// trace would take its number and receive what is meant for standard error.
TEST(Descriptors, ClosedAtStartWithATraceTheyNeverLandInTheTrace) {
  Picture picture = patterned_picture();
  picture.palette[3] = 64;  // over 63: the loader ends in the error report
  const std::vector<std::vector<int>> cases = {{2}, {1, 2}, {0, 1, 2}, {0}, {1}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(testing::PrintToString(closed));
    Workdir dir;
    dir.put_picture(picture);
    const pid_t pid = start(dir, headless_args(dir, load_default + "<Enter>"), [&] {
      for (const int fd : closed) close(fd);
    });
    EXPECT_EQ(wait_for(pid), 0);
    std::vector<std::string> trace;
    std::ifstream in(dir.root() / "trace.txt");
    for (std::string line; std::getline(in, line);) trace.push_back(line);
    // Only the trace's own lines: the report once, as the text row it is.
    for (const std::string& line : trace) {
      EXPECT_TRUE(line.starts_with("text ") || line == "beep" || line.starts_with("capture ") ||
                  line.starts_with("capture-failed ") || line.starts_with("end "))
          << "not a trace line: " << line;
    }
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& line) {
                              return line.starts_with("text ") &&
                                     is_report_row(line.substr(5), "Illegal function call");
                            }),
              1);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "end 0");
    EXPECT_TRUE(dir.read("EGASCRNA.SCR") == picture.to_scr());
  }
}

// Without a key script the trace is the very first file opened: were a closed standard error
// left free, the trace would take its number, and a refusal meant for standard error (a
// recording that cannot be written) would land in the trace.
TEST(Descriptors, ClosedAtStartTheTraceNeverReceivesARefusal) {
  const std::vector<std::vector<int>> cases = {{2}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(testing::PrintToString(closed));
    Workdir dir;
    const std::string trace = (dir.root() / "trace.txt").string();
    const std::string recording = (dir.root() / "missing" / "keys.txt").string();
    const pid_t pid = start(dir, {"--headless", "--trace", trace, "--record", recording}, [&] {
      for (const int fd : closed) close(fd);
    });
    EXPECT_EQ(wait_for(pid), 2);
    EXPECT_EQ(read_file(trace).find("recording"), std::string::npos) << read_file(trace);
  }
}

// Every file and directory a run opens is closed again: under a low limit on open files, a
// long session of captures and stays in ZOOM Edit Mode still ends normally.
TEST(Descriptors, ALongSessionNeverRunsOutOfThem) {
  if (runs_the_node_build()) {
    GTEST_SKIP() << "Node holds many descriptors of its own: a limit this low stops it first";
  }
  constexpr int rounds = 40;
  Workdir dir;
  dir.put_picture(patterned_picture());
  const pid_t pid =
      start(dir, headless_args(dir, load_default + repeat(capture + "zl", rounds) + "g"), [] {
        const rlimit limit{24, 24};
        setrlimit(RLIMIT_NOFILE, &limit);
      });
  EXPECT_EQ(wait_for(pid), 0);
  std::vector<std::string> trace;
  std::ifstream in(dir.root() / "trace.txt");
  for (std::string line; std::getline(in, line);) trace.push_back(line);
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const std::string& line) { return line.starts_with("capture "); }),
            rounds);
  EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), [](const std::string& line) {
    return line.starts_with("capture-failed") || is_any_report_row(line.substr(5));
  })) << read_file(dir.root() / "stderr.txt");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "end 0");
}

// --- The zoom scratch file ----------------------------------------------------------------

TEST(ScratchFile, LinkedScratchFileIsRefusedAndNothingIsWrittenThroughIt) {
  struct Case {
    const char* what;
    void (*make)(const Workdir& dir);
  };
  const std::vector<Case> cases = {
      {"hard link to the picture",
       [](const Workdir& d) { fs::create_hard_link(d.pc() / "EGASCRNA.SCR", d.pc() / "ZOOM"); }},
      {"hard link to a file outside",
       [](const Workdir& d) { fs::create_hard_link(d.root() / "outside.txt", d.pc() / "ZOOM"); }},
      {"symbolic link to the picture",
       [](const Workdir& d) { fs::create_symlink("EGASCRNA.SCR", d.pc() / "ZOOM"); }},
      {"symbolic link to a file outside",
       [](const Workdir& d) { fs::create_symlink(d.root() / "outside.txt", d.pc() / "zoom"); }},
      {"dangling symbolic link",
       [](const Workdir& d) { fs::create_symlink(d.root() / "made.txt", d.pc() / "ZOOM"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    dir.put_picture(patterned_picture());
    std::ofstream(dir.root() / "outside.txt", std::ios::binary) << outside_text;
    c.make(dir);
    const RunResult run = run_headless(dir, load_default + "z<Enter>");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.reports("Path/File access error")) << run.standard_error;
    EXPECT_TRUE(dir.read("EGASCRNA.SCR") == patterned_picture().to_scr());
    EXPECT_TRUE(read_file(dir.root() / "outside.txt") == outside_text);
    EXPECT_FALSE(fs::exists(dir.root() / "made.txt"));
  }
}

TEST(ScratchFile, PictureReachedThroughALinkStillLoadsAndZoomWorks) {
  Workdir dir;
  const fs::path art = dir.pc() / "ART";
  fs::create_directory(art);
  { std::ofstream(art / "MOON.SCR", std::ios::binary) << patterned_picture().to_scr(); }
  fs::create_symlink("ART/MOON.SCR", dir.pc() / "EGASCRNA.SCR");
  fs::create_hard_link(art / "MOON.SCR", dir.pc() / "COPY.SCR");
  const RunResult run = run_headless(dir, load_default + "z" + "S" + capture + "g");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.reports("Path/File access error"));
  EXPECT_TRUE(dir.captured(1).pixels == patterned_picture().pixels);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.pc() / "ZOOM")));
}

// Two editors on one drive, each entering ZOOM Edit Mode again and again on a block of its
// own and capturing the view: though both write and read back the one scratch file, every
// view shows the editor's own block, never the other's.
TEST(ScratchFile, TwoEditorsOnOneDriveEachZoomTheirOwnBlock) {
  if (testing_another_build()) GTEST_SKIP() << "the Node build's files keep no locks";
  constexpr int entries = 40;
  Workdir dir;
  dir.put_picture(patterned_picture());
  struct Editor {
    std::string name;
    std::string moves;  // to a block of its own
  };
  const std::vector<Editor> editors = {{"a", "<Right*40><Up*30>"}, {"b", "<Left*60><Down*40>"}};
  auto args_of = [&](const Editor& e, const std::string& keys, const std::string& run) {
    const fs::path captures = dir.root() / (run + "-" + e.name);
    fs::create_directory(captures);
    const fs::path key_file = dir.root() / (run + "-" + e.name + ".keys");
    std::ofstream(key_file, std::ios::binary) << keys;
    return std::vector<std::string>{"--headless", "--keys", key_file.string(), "--capture-dir",
                                    captures.string()};
  };
  // Alone, each editor's view.
  std::vector<std::string> views;
  for (const Editor& e : editors) {
    ASSERT_EQ(run_fourplane(dir, args_of(e, load_default + e.moves + "z" + capture + "lg", "solo"))
                  .status,
              0);
    views.push_back(read_file(dir.root() / ("solo-" + e.name) / "SNAP0001.SCR"));
  }
  ASSERT_NE(views[0], views[1]);
  std::vector<pid_t> pids;
  for (const Editor& e : editors) {
    const std::string keys = load_default + e.moves + repeat("z" + capture + "l", entries) + "g";
    pids.push_back(start(dir, args_of(e, keys, "together")));
  }
  for (std::size_t i = 0; i < editors.size(); ++i) {
    SCOPED_TRACE("editor " + editors[i].name);
    EXPECT_EQ(wait_for(pids[i]), 0);
    const fs::path captures = dir.root() / ("together-" + editors[i].name);
    int own = 0;
    for (int n = 1; n <= entries; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "SNAP%04d.SCR", n);
      if (fs::exists(captures / name) && read_file(captures / name) == views[i]) ++own;
    }
    EXPECT_EQ(own, entries) << "views of its own block";
  }
}

// A scratch file that another editor keeps locked (stopped in the middle of its ZOOM entry,
// say) is waited for a moment, then refused as a file locked by another program is; nothing
// is written into it.
TEST(ScratchFile, AScratchFileThatAnotherKeepsLockedIsRefusedUntouched) {
  if (testing_another_build()) GTEST_SKIP() << "the Node build's files keep no locks";
  Workdir dir;
  dir.put_picture(patterned_picture());
  const std::string theirs(1681, '\x05');
  dir.write("ZOOM", theirs);
  const int held = open((dir.pc() / "ZOOM").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const RunResult run = run_headless(dir, load_default + "z<Enter>");
  close(held);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.reports("Permission denied")) << run.standard_error;
  EXPECT_EQ(run.trace.back(), "end 0");
  EXPECT_TRUE(dir.read("ZOOM") == theirs);
  EXPECT_TRUE(dir.read("EGASCRNA.SCR") == patterned_picture().to_scr());
}

// The key script, the trace and the recording are the host's, open through the run: when one
// of them is the scratch file (named ZOOM in the editor's folder), the program finds it in use
// and says so, and the file keeps only what the host wrote.
TEST(ScratchFile, TheHostsOwnFilesAreInUseForTheProgram) {
  const std::string keys = load_default + "z<Enter>";
  struct Case {
    std::vector<std::string> options;
    std::string kept;  // what the file named "zoom" ends with, all of it text
  };
  const std::vector<Case> cases = {
      {{"--keys", "zoom"}, keys},  // all of it
      {{"--keys", "../keys", "--trace", "Zoom"}, "end 0\n"},
      {{"--keys", "../keys", "--record", "ZOOM"}, "<Enter>\n<Enter>\nz<Enter>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[c.options.size() - 1]);
    Workdir dir;
    dir.put_picture(patterned_picture());
    dir.write("../keys", keys);
    const std::string scratch = c.options[c.options.size() - 1];
    if (c.options[0] == "--keys" && c.options[1] == "zoom") dir.write("zoom", keys);
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = run_fourplane(dir, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.standard_error.find("Permission denied in line"), std::string::npos)
        << run.standard_error;
    const std::string kept = read_file(dir.pc() / scratch);
    EXPECT_TRUE(kept.ends_with(c.kept)) << kept;
    EXPECT_TRUE(
        std::all_of(kept.begin(), kept.end(), [](char c) { return c >= ' ' || c == '\n'; }));
    EXPECT_TRUE(dir.read("EGASCRNA.SCR") == patterned_picture().to_scr());
  }
}

// Standard input, output and error opened on the scratch file by the shell (`--keys - < ZOOM`,
// `2> ZOOM`) are the host's too: the program finds the file in use, and it keeps only what the
// host put there.
TEST(ScratchFile, StandardStreamsOnItAreInUseForTheProgram) {
  const std::string keys = load_default + "z<Enter>";
  struct Case {
    int fd;
    bool reports_there;  // the error report goes to this stream, after the keys' text
  };
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE("descriptor " + std::to_string(c.fd));
    Workdir dir;
    dir.put_picture(patterned_picture());
    dir.write("ZOOM", c.fd == 0 ? keys : "");
    std::vector<std::string> args = headless_args(dir, keys);
    if (c.fd == 0) args[2] = "-";
    const std::string zoom = (dir.pc() / "ZOOM").string();
    const pid_t pid = start(dir, args, [&] {
      const int file = open(zoom.c_str(), c.fd == 0 ? O_RDONLY : O_WRONLY | O_TRUNC);
      if (file < 0 || dup2(file, c.fd) != c.fd) _exit(125);
      close(file);
    });
    EXPECT_EQ(wait_for(pid), 0);
    const std::string kept = dir.read("ZOOM");
    const std::string trace = read_file(dir.root() / "trace.txt");
    EXPECT_NE(trace.find("Permission denied in line"), std::string::npos) << trace;
    if (c.fd == 0) {
      EXPECT_EQ(kept, keys);
    } else if (!c.reports_there) {
      EXPECT_EQ(kept, "");
    } else {
      EXPECT_NE(kept.find("Permission denied in line"), std::string::npos) << kept;
      EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](char ch) {
        return ch >= ' ' || ch == '\n';
      })) << kept;
    }
    EXPECT_TRUE(dir.read("EGASCRNA.SCR") == patterned_picture().to_scr());
  }
}

// --- The drive ------------------------------------------------------------------------------

// A picture its user may not read is the access error, and nothing else is opened in its place:
// not even standard input, when that is a file (the key script given on it). One the user may
// only write, and that has a second name, is refused for writing and cannot be read.
TEST(Drive, APictureItsUserMayNotReadIsTheAccessError) {
  struct Case {
    const char* what;
    fs::perms mode;
    bool second_name;
  };
  const std::vector<Case> cases = {
      {"no permission", fs::perms::none, false},
      {"write only, with a second name", fs::perms::owner_write | fs::perms::others_write, true},
  };
  for (const Case& c : cases) {
    for (const bool keys_on_standard_input : {false, true}) {
      SCOPED_TRACE(std::string(c.what) +
                   (keys_on_standard_input ? ", keys on standard input" : ", keys from a file"));
      Workdir dir;
      if (!nobody_can_run(dir)) GTEST_SKIP() << "the binary is out of reach of user nobody";
      dir.put_picture(patterned_picture());
      fs::permissions(dir.root(), fs::perms::all);
      fs::permissions(dir.pc(), fs::perms::all);
      if (c.second_name) fs::create_hard_link(dir.pc() / "EGASCRNA.SCR", dir.pc() / "OTHER.SCR");
      fs::permissions(dir.pc() / "EGASCRNA.SCR", c.mode);
      std::vector<std::string> args = headless_args(dir, load_default + "<Enter>");
      fs::permissions(dir.root() / "keys.txt", fs::perms::all);
      const std::string keys = (dir.root() / "keys.txt").string();
      if (keys_on_standard_input) args[2] = "-";
      const pid_t pid = start(dir, args, [&] {
        if (keys_on_standard_input) {
          const int in = open(keys.c_str(), O_RDONLY);
          if (in < 0 || dup2(in, 0) != 0) _exit(125);
          close(in);
        }
        constexpr uid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(126);
      });
      EXPECT_EQ(wait_for(pid), 0);
      std::vector<std::string> rows;
      std::ifstream in(dir.root() / "trace.txt");
      for (std::string line; std::getline(in, line);) {
        if (line.starts_with("text ")) rows.push_back(line.substr(5));
      }
      EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                              [](const std::string& row) {
                                return is_report_row(row, "Path/File access error");
                              }),
                1)
          << read_file(dir.root() / "stderr.txt");
      fs::permissions(dir.pc() / "EGASCRNA.SCR", fs::perms::owner_all);
      EXPECT_TRUE(dir.read("EGASCRNA.SCR") == patterned_picture().to_scr());
    }
  }
}

// A picture its user may only read loads, second name or not (it is opened for reading only,
// as every picture is read).
TEST(Drive, APictureItsUserMayOnlyReadLoads) {
  for (const bool second_name : {false, true}) {
    SCOPED_TRACE(second_name ? "with a second name" : "one name");
    Workdir dir;
    if (!nobody_can_run(dir)) GTEST_SKIP() << "the binary is out of reach of user nobody";
    dir.put_picture(patterned_picture());
    fs::permissions(dir.root(), fs::perms::all);
    fs::permissions(dir.pc(), fs::perms::all);
    if (second_name) fs::create_hard_link(dir.pc() / "EGASCRNA.SCR", dir.pc() / "OTHER.SCR");
    fs::permissions(dir.pc() / "EGASCRNA.SCR",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const RunResult run = run_headless(dir, load_default + capture + "g", {}, true);
    EXPECT_TRUE(run.ended_without_a_report()) << run.standard_error;
    EXPECT_TRUE(same_pixels(dir.captured(1), patterned_picture()));
  }
}

// When the process may open no more files, opening the picture is "Too many files", whatever
// the limit at which that happens.
TEST(Drive, NoFileLeftToOpenIsTooManyFiles) {
  if (runs_the_node_build()) {
    GTEST_SKIP() << "Node holds many descriptors of its own: a limit this low stops it first";
  }
  int reported = 0;
  for (rlim_t most = 4; most <= 12; ++most) {
    SCOPED_TRACE("at most " + std::to_string(most) + " open files");
    Workdir dir;
    dir.put_picture(patterned_picture());
    const pid_t pid = start(dir, headless_args(dir, load_default + "<Enter>"), [&] {
      const rlimit limit{most, most};
      setrlimit(RLIMIT_NOFILE, &limit);
    });
    wait_for(pid);
    std::ifstream in(dir.root() / "trace.txt");
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("text ") || !is_any_report_row(line.substr(5))) continue;
      EXPECT_TRUE(is_report_row(line.substr(5), "Too many files")) << line;
      ++reported;
    }
  }
  EXPECT_GT(reported, 0) << "no limit tried left the picture alone without a file to open";
}

TEST(Drive, TypedNamesStayInsideTheDrive) {
  struct Case {
    const char* typed;   // at the name prompt; the program adds .scr
    const char* inside;  // where the new empty picture is made, within pc/; "" none
  };
  const std::vector<Case> cases = {
      {"..\\..\\FPESCAPE", "FPESCAPE.SCR"},
      {"\\FPESCAPE", "FPESCAPE.SCR"},
      {"/FPESCAPE", "FPESCAPE.SCR"},
      {"SUB\\..\\..\\FPESCAPE", "FPESCAPE.SCR"},
      {"SUB\\..\\..\\SUB\\FPESCAPE", "SUB/FPESCAPE.SCR"},
      {"OUT\\FPESCAPE", ""},  // OUT is a link to a directory outside: refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Workdir dir;
    fs::create_directory(dir.pc() / "SUB");
    fs::create_directory(dir.root() / "elsewhere");
    fs::create_symlink(dir.root() / "elsewhere", dir.pc() / "OUT");
    const RunResult run = run_headless(dir, std::string(c.typed) + "<Enter><Enter>g<Enter>");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(fs::exists(dir.root() / "FPESCAPE.SCR"));
    EXPECT_FALSE(fs::exists(dir.root() / "elsewhere" / "FPESCAPE.SCR"));
    EXPECT_FALSE(fs::exists(dir.root().parent_path() / "FPESCAPE.SCR"));
    EXPECT_FALSE(fs::exists("/FPESCAPE.SCR"));
    if (*c.inside) {
      EXPECT_TRUE(fs::exists(dir.pc() / c.inside)) << run.standard_error;
    } else {
      EXPECT_TRUE(run.reports("Path not found")) << run.standard_error;
    }
    std::error_code ignored;
    fs::remove(dir.root().parent_path() / "FPESCAPE.SCR", ignored);
    fs::remove("/FPESCAPE.SCR", ignored);
  }
}

// What the drive must never open: each typed name is refused with the message the record
// files give for a file they cannot open, before anything is opened.
void expect_refused_unopened(const Workdir& dir, const std::string& typed,
                             const fs::path& watched) {
  SCOPED_TRACE(typed);
  std::optional<OpenWatch> watch;
  if (!watched.empty()) watch.emplace(watched);
  const RunResult run = run_headless(dir, typed + "<Enter><Enter><Enter>");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.reports("Path/File access error")) << run.standard_error;
  if (watch) {
    EXPECT_FALSE(watch->opened()) << watched;
  }
}

TEST(Drive, FifosSocketsAndLinksOffTheDriveAreRefusedUnopened) {
  Workdir dir;
  const Picture picture = patterned_picture();
  { std::ofstream(dir.root() / "outside.scr", std::ios::binary) << picture.to_scr(); }
  fs::create_directory(dir.root() / "elsewhere");
  { std::ofstream(dir.root() / "elsewhere" / "PIC.SCR", std::ios::binary) << picture.to_scr(); }
  fs::create_symlink(dir.root() / "elsewhere", dir.pc() / "FAR");
  ASSERT_EQ(mkfifo((dir.pc() / "FIFO.SCR").c_str(), 0644), 0);
  const BoundSocket socket(dir.pc() / "SOCK.SCR");
  fs::create_symlink(dir.root() / "outside.scr", dir.pc() / "OUT.SCR");
  fs::create_symlink("../outside.scr", dir.pc() / "UP.SCR");
  fs::create_symlink("FAR/PIC.SCR", dir.pc() / "VIAFAR.SCR");
  const std::vector<std::pair<std::string, fs::path>> cases = {
      {"FIFO", dir.pc() / "FIFO.SCR"},
      {"SOCK", {}},  // a socket cannot be opened at all: only the message is seen
      {"OUT", dir.root() / "outside.scr"},
      {"UP", dir.root() / "outside.scr"},
      {"VIAFAR", dir.root() / "elsewhere" / "PIC.SCR"},
  };
  for (const auto& [typed, watched] : cases) expect_refused_unopened(dir, typed, watched);
}

TEST(Drive, DeviceNodeIsRefusedUnopened) {
  Workdir dir;
  if (!make_device(dir.pc() / "DEV.SCR", S_IFCHR, 1, 3)) {
    GTEST_SKIP() << "making a device node takes root";
  }
  expect_refused_unopened(dir, "DEV", dir.pc() / "DEV.SCR");
}

// --- The trace ------------------------------------------------------------------------------

TEST(Trace, NamingTheKeyScriptOrAPictureIsAUsageErrorThatTouchesNothing) {
  struct Case {
    const char* what;
    std::string trace;  // relative to pc/
  };
  Workdir dir;
  dir.put_picture(patterned_picture());
  dir.write("keys.txt", load_default + "g");
  dir.write("snap.Scr", "a capture");
  dir.write(".scr", "a picture file of no name");
  fs::create_directory(dir.pc() / "sub");
  fs::create_hard_link(dir.pc() / "keys.txt", dir.pc() / "keys-too.txt");
  fs::create_symlink("keys.txt", dir.pc() / "keys-link.txt");
  fs::create_symlink("EGASCRNA.SCR", dir.pc() / "picture-link.txt");
  const std::vector<Case> cases = {
      {"the key script", "keys.txt"},
      {"the key script by another path", "sub/../keys.txt"},
      {"the key script by a hard link", "keys-too.txt"},
      {"the key script by a symbolic link", "keys-link.txt"},
      {"the picture", "EGASCRNA.SCR"},
      {"a picture in any case", "snap.Scr"},
      {"a picture not yet there", "NEW.scr"},
      {"a picture through a link", "picture-link.txt"},
      {"a picture of no name", ".scr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run =
        run_fourplane(dir, {"--headless", "--keys", "keys.txt", "--trace", c.trace});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1)
        << run.standard_error;
    // The one line names the trace asked for.
    EXPECT_NE(run.standard_error.find("--trace " + c.trace + ":"), std::string::npos)
        << run.standard_error;
    EXPECT_EQ(dir.read("keys.txt"), load_default + "g");
    EXPECT_TRUE(dir.read("EGASCRNA.SCR") == patterned_picture().to_scr());
    EXPECT_EQ(dir.read("snap.Scr"), "a capture");
    EXPECT_EQ(dir.read(".scr"), "a picture file of no name");
    EXPECT_FALSE(dir.exists("NEW.scr"));
  }
}

// A trace file that cannot be emptied (here one sealed against shrinking) would keep the end of
// what it held under the new lines: a usage error before anything runs, not a trace that lies.
TEST(Trace, AFileThatCannotBeEmptiedIsAUsageError) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  std::vector<std::string> args = headless_args(dir, load_default + "g");
  args.back() = "/proc/self/fd/9";
  const pid_t pid = start(dir, args, [] {
    const int fd = memfd_create("trace", MFD_ALLOW_SEALING);
    const std::string old(4096, 'x');
    if (fd < 0 || write(fd, old.data(), old.size()) != static_cast<ssize_t>(old.size()) ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) != 0 || dup2(fd, 9) != 9) {
      _exit(125);
    }
  });
  EXPECT_EQ(wait_for(pid), 2);
  const std::string err = read_file(dir.root() / "stderr.txt");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("cannot write trace file"), std::string::npos) << err;
}

// Enough events to outlast a reader that goes away (far more than a pipe holds): with the
// cursor at the far corner, every zoom key is refused with a beep.
const std::string many_events =
    load_default + "<Right*700><Down*400>" + std::string(200000, 'z') + "g";

TEST(Trace, AReaderThatGoesAwayEndsTheRunWithOneLineAndStatusOne) {
  if (runs_the_node_build()) {
    GTEST_SKIP() << "Node writes files at an offset, which a FIFO refuses: a trace into one "
                    "ends the run at once (one line, status 1), not when the reader goes away";
  }
  Workdir dir;
  dir.put_picture(patterned_picture());
  const fs::path fifo = dir.root() / "trace.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::vector<std::string> args = headless_args(dir, many_events);
  args.back() = fifo.string();
  const pid_t pid = start(dir, args);
  // The first traced byte, or the editor's end, whichever comes first (at most 20 s).
  char byte = 0;
  bool got_byte = false;
  int ended_status = -1;
  for (int waited_ms = 0; waited_ms < 20000; ++waited_ms) {
    if (read(reader, &byte, 1) == 1) {
      got_byte = true;
      break;
    }
    int wait_status = 0;
    if (waitpid(pid, &wait_status, WNOHANG) == pid) {
      ended_status =
          WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(reader);
  if (!got_byte) {
    if (ended_status < 0) kill(pid, SIGKILL);
    wait_for(pid);
    FAIL() << "the editor wrote nothing into the trace FIFO (ended with status " << ended_status
           << "): " << read_file(dir.root() / "stderr.txt");
  }
  EXPECT_EQ(wait_for(pid), 1);
  const std::string err = read_file(dir.root() / "stderr.txt");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("trace"), std::string::npos) << err;
}

TEST(Trace, APipeClosedEarlyEndsTheRunWithOneLineAndStatusOne) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  const std::vector<std::string> args = headless_args(dir, many_events);
  const std::string command = "(" + fourplane_binary() + " --headless --keys " + args[2] +
                              " --trace /dev/stdout 2>" + (dir.root() / "stderr.txt").string() +
                              "; echo $? >" + (dir.root() / "status.txt").string() +
                              ") | head -c1 >/dev/null";
  const RunResult run = run_binary("/bin/sh", dir, {"-c", command});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir.root() / "status.txt"), "1\n");
  const std::string err = read_file(dir.root() / "stderr.txt");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The line says why: the pipe is broken. (The Node build writes at an offset, which a pipe
  // refuses at once: its line says so, "Invalid seek".)
  const char* why = runs_the_node_build() ? "Invalid seek" : "Broken pipe";
  EXPECT_NE(err.find(std::string("cannot write the trace /dev/stdout any more: ") + why),
            std::string::npos)
      << err;
}

// A trace that names a picture by a second name (a hard link) would truncate the picture:
// whether the picture is given on the command line or typed at the prompt, it is refused.
TEST(Trace, AHardLinkOfAPictureIsRefusedAndThePictureKept) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"given on the command line", {"--keys", "keys.txt", "--trace", "../trace.log", "PIC.SCR"}},
      {"typed at the prompt", {"--keys", "keys.txt", "--trace", "../trace.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    dir.put_picture(patterned_picture(), "PIC.SCR");
    dir.write("keys.txt", c.args.size() == 5 ? "g" : "PIC<Enter><Enter>g");
    fs::create_hard_link(dir.pc() / "PIC.SCR", dir.root() / "trace.log");
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = run_fourplane(dir, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1)
        << run.standard_error;
    EXPECT_NE(run.standard_error.find("hard link"), std::string::npos) << run.standard_error;
    EXPECT_TRUE(dir.read("PIC.SCR") == patterned_picture().to_scr());
  }
}

// The trace goes to a file, a pipe, a terminal or the null device; the standard output is
// written where it stands (appended to, if the shell appends).
TEST(Trace, TheNullDeviceAndTheStandardOutputTakeATraceASocketDoesNot) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  dir.write("keys.txt", load_default + "g");
  const std::vector<std::string> run_args = {"--headless", "--keys", "keys.txt", "--trace"};
  auto traced_into = [&](const std::string& trace) {
    std::vector<std::string> args = run_args;
    args.push_back(trace);
    return run_fourplane(dir, args);
  };

  EXPECT_EQ(traced_into("/dev/null").status, 0);

  dir.write("out.txt", "kept\n");
  const std::string command =
      fourplane_binary() + " --headless --keys keys.txt --trace /dev/stdout >>out.txt";
  EXPECT_EQ(run_binary("/bin/sh", dir, {"-c", command}).status, 0);
  const std::string out = dir.read("out.txt");
  EXPECT_TRUE(out.starts_with("kept\ntext ")) << out.substr(0, 100);
  EXPECT_TRUE(out.ends_with("end 0\n")) << out;

  const BoundSocket socket(dir.root() / "socket");
  const RunResult to_socket = traced_into((dir.root() / "socket").string());
  EXPECT_EQ(to_socket.status, 2);
  EXPECT_NE(to_socket.standard_error.find("a socket"), std::string::npos)
      << to_socket.standard_error;
}

TEST(Trace, ATerminalTakesATrace) {
  if (testing_another_build()) {
    GTEST_SKIP() << "the Node build writes at an offset, which a terminal refuses";
  }
  Workdir dir;
  dir.put_picture(patterned_picture());
  dir.write("keys.txt", load_default + "g");
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  ASSERT_EQ(fcntl(terminal, F_SETFL, O_NONBLOCK), 0);  // read what came, never wait
  const RunResult to_terminal =
      run_fourplane(dir, {"--headless", "--keys", "keys.txt", "--trace", ptsname(terminal)});
  EXPECT_EQ(to_terminal.status, 0) << to_terminal.standard_error;
  // The terminal hands the editor's writes on to this side a moment later, in pieces: read
  // until the last line has come or the editor's side has gone quiet for good.
  std::string shown;
  for (int quiet = 0; shown.find("end 0") == std::string::npos && quiet < 100;) {
    char chunk[4096];
    const ssize_t n = read(terminal, chunk, sizeof chunk);
    if (n > 0) {
      shown.append(chunk, static_cast<std::size_t>(n));
    } else {
      ++quiet;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  close(terminal);
  EXPECT_NE(shown.find("end 0"), std::string::npos) << shown;
}

// Any device but a terminal or the null device might act on being opened (a disk, a
// watchdog, a serial line): refused without being opened.
TEST(Trace, OtherDevicesAreRefusedUnopened) {
  struct Case {
    const char* what;
    mode_t kind;
    unsigned major_number, minor_number;
  };
  const std::vector<Case> cases = {
      {"the zero device", S_IFCHR, 1, 5},
      {"a disk", S_IFBLK, 7, 0},
      {"a serial line", S_IFCHR, 4, 64},
  };
  Workdir dir;
  dir.write("keys.txt", load_default + "g");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path node = dir.root() / "node";
    fs::remove(node);
    if (!make_device(node, c.kind, c.major_number, c.minor_number)) {
      GTEST_SKIP() << "making a device node takes root";
    }
    const OpenWatch watch(node);
    const RunResult run =
        run_fourplane(dir, {"--headless", "--keys", "keys.txt", "--trace", node.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.standard_error.find("not to this device"), std::string::npos)
        << run.standard_error;
    EXPECT_FALSE(watch.opened());
  }
}

// --- Messages -------------------------------------------------------------------------------

TEST(Messages, BadNamesAreQuotedShortAndEscaped) {
  struct Case {
    const char* what;
    std::string keys;                // a key script, or
    std::vector<std::string> args;   // options
    std::vector<std::string> shown;  // must appear in the message
  };
  // Long, but within what one argument of a command may hold.
  const std::string long_name(100000, 'Q');
  const std::vector<Case> cases = {
      {"long key name", "<" + long_name + ">", {}, {"QQQQQQQQQQ"}},
      {"control bytes in a key name",
       std::string("<F\x01o\x1b[2J\to>"),
       {},
       {"\\x01", "\\x1b", "\\t"}},
      {"NUL in a key name", std::string("<A\0B>", 5), {}, {"\\x00"}},
      {"long repeat", "<Enter*" + long_name + ">", {}, {"QQQQQQQQQQ"}},
      {"long option value", "", {"--scale", long_name}, {"QQQQQQQQQQ"}},
      {"control bytes in an option", "", {"--aspect", "4\x1b]0;x\x07"}, {"\\x1b", "\\x07"}},
      {"long unknown option", "", {"--" + long_name}, {"QQQQQQQQQQ"}},
      {"long capture directory", "", {"--capture-dir", "/nowhere/" + long_name}, {"QQQQQQQQQQ"}},
      {"long path, its end shown",
       "",
       {"--capture-dir", "/nowhere/" + std::string(200, 'd') + "/old-pc/SNAPS"},
       {"/nowhere/ddd", "ddd...ddd", "ddd/old-pc/SNAPS does not exist"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    dir.write("keys.txt", c.keys.empty() ? "g" : c.keys);
    std::vector<std::string> args = {"--headless", "--keys", "keys.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = run_fourplane(dir, args);
    EXPECT_EQ(run.status, 2);
    const std::string& err = run.standard_error;
    EXPECT_LT(err.size(), 300u) << err.substr(0, 300);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err.substr(0, 300);
    EXPECT_TRUE(std::none_of(err.begin(), err.end() - 1, [](char ch) {
      return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
    })) << err.substr(0, 300);
    for (const std::string& part : c.shown) {
      EXPECT_NE(err.find(part), std::string::npos) << err.substr(0, 300);
    }
  }
}

}  // namespace
}  // namespace fourplane_test

#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "host/options.h"
#include "platform/message_quote.h"

namespace host {

namespace {

// How an output is named in its messages.
struct Named {
  std::string option;  // --trace
  std::string what;    // trace
  std::string name;    // its path, quoted
};

// The files an output must never be: the key script, the other output of the run.
struct Refused {
  std::optional<struct stat> keys;
  std::optional<struct stat> other;
  std::string other_what;
};

bool same_device_as(const struct stat& file, const char* path) {
  struct stat other {};
  return ::stat(path, &other) == 0 && S_ISCHR(other.st_mode) && other.st_rdev == file.st_rdev;
}

// The devices an output may be written to: the null device and terminals. Any other may do
// something when it is opened or written (a disk, a watchdog, the kernel's log), so it is
// refused before it is opened.
bool is_output_device(const struct stat& file) {
  if (!S_ISCHR(file.st_mode)) return false;
  if (same_device_as(file, "/dev/null") || same_device_as(file, "/dev/tty")) return true;
#if defined(__linux__) || defined(__EMSCRIPTEN__)
  // Virtual consoles (major 4, below the serial lines at 64) and pseudo-terminals (majors 136
  // to 143), by the numbers Linux gives them (the Node build sees its host's numbers).
  const unsigned kind = major(file.st_rdev);
  return (kind == 4 && minor(file.st_rdev) < 64) || (kind >= 136 && kind <= 143);
#else
  return false;
#endif
}

// Which of the standard output and error (descriptors 1 and 2) is this file, or -1.
int standard_output_of(const struct stat& file) {
  for (const int fd : {1, 2}) {
    struct stat standard {};
    if (::fstat(fd, &standard) == 0 && platform::same_file(standard, file)) return fd;
  }
  return -1;
}

// The standard output or error by one of the names that always mean it, or -1. (The Node
// build's own descriptors are not the host's files, so it knows them by these names only.)
int standard_output_named(const std::filesystem::path& path) {
  static constexpr std::array<std::pair<std::string_view, int>, 6> names = {{
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {"/dev/fd/1", 1},
      {"/dev/fd/2", 2},
      {"/proc/self/fd/1", 1},
      {"/proc/self/fd/2", 2},
  }};
  for (const auto& [name, fd] : names) {
    if (path == name) return fd;
  }
  return -1;
}

// A descriptor of its own for the output to keep, or -1 with errno set.
int duplicate(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return copy >= 0 ? copy : ::dup(fd);  // emscripten has no F_DUPFD_CLOEXEC
}

// Why the output may not be written into this file, or "" when it may: checked on the name
// before the file is opened, and again on what was opened. The standard output or error may
// be of any kind (a socket, say) but for a file with another name.
std::string refusal(const Named& named, const struct stat& file, const Refused& refused_files,
                    bool standard_output) {
  const std::string refused = named.option + " " + named.name + ": ";
  const std::string never = "a " + named.what + " never ";
  if (refused_files.keys && platform::same_file(file, *refused_files.keys)) {
    return refused + never + "replaces the key script";
  }
  if (refused_files.other && platform::same_file(file, *refused_files.other)) {
    return refused + never + "replaces the " + refused_files.other_what;
  }
  if (S_ISREG(file.st_mode) && file.st_nlink > 1) {
    return refused + "the file has another name (a hard link), and " + never + "truncates one";
  }
  if (S_ISDIR(file.st_mode)) return refused + "it is a directory";
  if (standard_output || S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode) ||
      is_output_device(file)) {
    return "";
  }
  return refused + "a " + named.what + " goes to a file, a pipe, a terminal or /dev/null, not to " +
         (S_ISSOCK(file.st_mode) ? "a socket" : "this device");
}

std::string cannot_write(const Named& named) {
  return "cannot write " + named.what + " file " + named.name + ": " + std::strerror(errno);
}

// Opens the output without truncating and checks what was opened, so that the checks hold
// for the very file written to, whatever was put under its name meanwhile. Not blocking,
// unless it was a FIFO, whose reader the output waits for. The standard output opened by
// name is appended to, never truncated. Returns an error line or "", fd then set.
std::string open_checked(const Named& named, const std::filesystem::path& path,
                         const Refused& refused_files, bool fifo, bool standard_output, int& fd) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (fifo ? 0 : O_NONBLOCK) |
                    (standard_output ? O_APPEND : 0);
  platform::FileDescriptor opened(::open(path.c_str(), flags, 0666));
  struct stat status {};
  if (opened.get() < 0 || ::fstat(opened.get(), &status) != 0) return cannot_write(named);
  if (std::string why = refusal(named, status, refused_files, standard_output); !why.empty())
    return why;
  const int status_flags = ::fcntl(opened.get(), F_GETFL);
  if (status_flags < 0 || ::fcntl(opened.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0 ||
      (S_ISREG(status.st_mode) && !standard_output && ::ftruncate(opened.get(), 0) != 0)) {
    return cannot_write(named);
  }
  // Kept as it was opened: a copy would do natively, but the Node build's copies share the
  // host's descriptor, which closing the first would close under the copy.
  fd = opened.release();
  return "";
}

}  // namespace

std::string OutputFile::open(const std::filesystem::path& path,
                             const std::optional<std::string>& keys_file, const OutputFile* other) {
  name_ = platform::message_quote(path.string());
  const Named named{option_, what_, name_};
  std::error_code error;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (names_picture_file(path) || (!error && names_picture_file(target))) {
    return option_ + " " + name_ + ": a " + what_ + " never replaces a picture (.scr) file";
  }
  Refused refused;
  if (keys_file) {
    struct stat status {};
    const bool known =
        *keys_file == "-" ? ::fstat(0, &status) == 0 : ::stat(keys_file->c_str(), &status) == 0;
    if (known) refused.keys = status;
  }
  // The other output, when it is a file: two outputs into one pipe or terminal interleave,
  // as two programs' would, but one file would lose what the first wrote.
  if (other && other->is_open() && S_ISREG(other->opened_.st_mode)) {
    refused.other = other->opened_;
    refused.other_what = other->what_;
  }
  int fd = -1;
  std::string why;
  struct stat named_status {};
  if (::stat(path.c_str(), &named_status) == 0) {
    const int named_standard = standard_output_named(path);
    const int standard = named_standard >= 0 ? named_standard : standard_output_of(named_status);
    why = refusal(named, named_status, refused, standard >= 0);
    if (!why.empty()) return why;
    // The standard output or error (say /dev/stdout) is written where it stands: a file the
    // shell opened for appending stays appended to.
    if (standard >= 0) {
      fd = duplicate(standard);
      // The Node build cannot duplicate them: it opens the name again and appends.
      if (fd < 0 && named_standard < 0) return cannot_write(named);
      if (fd < 0)
        why = open_checked(named, path, refused, S_ISFIFO(named_status.st_mode), true, fd);
    } else {
      why = open_checked(named, path, refused, S_ISFIFO(named_status.st_mode), false, fd);
    }
  } else {
    why = open_checked(named, path, refused, false, false, fd);
  }
  if (!why.empty()) return why;
  fd_.reset(fd);
  ::fstat(fd, &opened_);
  return "";
}

void OutputFile::write(std::string_view text) {
  if (!is_open() || failed_) return;
  const int error = platform::write_all(fd_.get(), text);
  if (error == 0) return;
  failed_ = true;
  const std::string message =
      "cannot write the " + what_ + " " + name_ + " any more: " + std::strerror(error);
#if defined(__cpp_exceptions)
  throw OutputWriteFailed{message};
#else
  // Without exceptions the run ends here, as the front-end would end it.
  std::fprintf(stderr, "fourplane: %s\n", message.c_str());
  std::exit(1);
#endif
}

}  // namespace host

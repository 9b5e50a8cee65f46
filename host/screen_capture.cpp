#include "host/screen_capture.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/display_memory.h"
#include "platform/file_descriptor.h"

namespace host {
namespace {

std::string with_reason(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

std::string write_failure(int error) {
  if (error == ENOSPC || error == EDQUOT) return "disk full";
  return with_reason("write error", error);
}

// The signals that end a run are held while files are put into place, so that a run ended
// by one leaves neither a temporary file nor one file of a capture without the other.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      sigaddset(&ending, signal_number);
    }
    pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// One file of a capture, written aside: an unnamed file where the file system offers one,
// else a hidden temporary name that is removed again whatever happens.
class AsideFile {
 public:
  AsideFile(int dir_fd, bool temporary_name, bool no_hard_links)
      : dir_fd_(dir_fd), temporary_name_(temporary_name), no_hard_links_(no_hard_links) {}
  ~AsideFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_name_.empty()) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  }
  AsideFile(const AsideFile&) = delete;
  AsideFile& operator=(const AsideFile&) = delete;

  // Returns why it failed, or "".
  std::string write(const std::vector<std::uint8_t>& bytes) {
    if (std::string error = create(); !error.empty()) return error;
    if (const int error = platform::write_all(fd_, bytes); error != 0) return write_failure(error);
    // A full disk may show only here (delayed allocation, network file systems).
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return write_failure(errno);
    if (::fstat(fd_, &written_) != 0) return with_reason("write error", errno);
    return "";
  }

  // Gives the file this name in the directory; never replaces anything there. Returns 0 or
  // the error (EEXIST: the name is taken).
  int link_as(const std::string& name) {
    int result = -1;
    if (temp_name_.empty()) {
      char proc_path[64];
      std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd_);
      result = ::linkat(AT_FDCWD, proc_path, dir_fd_, name.c_str(), AT_SYMLINK_FOLLOW);
#ifdef AT_EMPTY_PATH
      if (result != 0 && errno == ENOENT) {
        result = ::linkat(fd_, "", dir_fd_, name.c_str(), AT_EMPTY_PATH);
      }
#endif
    } else {
      result = link_in_directory(temp_name_, name);
      if (result != 0 && no_hard_links(errno)) return reserve_and_rename(name);
    }
    return result == 0 ? 0 : errno;
  }

  // Removes a name this file was linked as, unless it has come to mean another file.
  void unlink_name(const std::string& name) {
    struct stat info {};
    const bool ours = ::fstatat(dir_fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      platform::same_file(info, written_);
    if (!moved_to_.empty() && moved_to_ == name) {
      moved_to_.clear();
      // Renamed there for want of hard links: it goes back aside, for another number.
      if (ours && ::renameat(dir_fd_, name.c_str(), dir_fd_, moved_from_.c_str()) == 0) {
        temp_name_ = moved_from_;
      }
      return;
    }
    if (!ours) return;
    // An unnamed file, once named, cannot be linked from its descriptor again: it keeps a
    // hidden name instead, for another number.
    if (temp_name_.empty()) keep_aside_as_temporary(name);
    ::unlinkat(dir_fd_, name.c_str(), 0);
  }

  // Closes the file; a late write error shows here. Returns why it failed, or "".
  std::string close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return write_failure(errno);
    return "";
  }

 private:
  std::string create() {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    if (!temporary_name_) {
      fd_ = ::openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ >= 0) return "";
      // Only a file system without unnamed files falls back to a temporary name.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        return create_failure(errno);
      }
    }
#endif
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
      const std::string name = next_temporary_name();
      fd_ = ::openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0666);
      if (fd_ >= 0) {
        temp_name_ = name;
        return "";
      }
      if (errno != EEXIST) return create_failure(errno);
    }
    return "no temporary name left";
  }

  // A hard link in the directory, from one name to a new one; for tests, failing as on a file
  // system without hard links (emscripten's says EMLINK).
  int link_in_directory(const std::string& from, const std::string& to) {
    if (no_hard_links_) {
      errno = EMLINK;
      return -1;
    }
    return ::linkat(dir_fd_, from.c_str(), dir_fd_, to.c_str(), 0);
  }

  // Links the file's name as a new hidden temporary name (a link never replaces anything).
  void keep_aside_as_temporary(const std::string& name) {
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
      const std::string aside = next_temporary_name();
      if (link_in_directory(name, aside) == 0) {
        temp_name_ = aside;
        return;
      }
      if (errno != EEXIST) return;
    }
  }

  static std::string next_temporary_name() {
    static unsigned counter = 0;
    char name[64];
    std::snprintf(name, sizeof name, ".SNAP-%ld-%u.tmp", static_cast<long>(::getpid()), counter++);
    return name;
  }
  static constexpr int temporary_name_attempts = 100;

  // A file system without hard links (the Node build's view of the host's) says so thus.
  static bool no_hard_links(int error) {
    return error == EMLINK || error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
  }

  // Without hard links: the name is taken by an empty file created new (never through a
  // link, never replacing one), then the finished file renamed over that file of ours.
  int reserve_and_rename(const std::string& name) {
    const int reserved =
        ::openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (reserved < 0) return errno;
    ::close(reserved);
    if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name.c_str()) != 0) {
      const int error = errno;
      ::unlinkat(dir_fd_, name.c_str(), 0);
      return error;
    }
    moved_from_ = temp_name_;
    temp_name_.clear();
    moved_to_ = name;
    return 0;
  }

  static std::string create_failure(int error) {
    if (error == ENOSPC || error == EDQUOT) return "disk full";
    return with_reason("capture directory not writable", error);
  }

  int dir_fd_;
  [[maybe_unused]] bool temporary_name_;  // unnamed files are not tried under emscripten
  bool no_hard_links_;                    // for tests: as if hard links failed
  int fd_ = -1;
  std::string temp_name_;
  std::string moved_from_;  // without hard links: the temporary name the file was renamed from
  std::string moved_to_;    // and the name it was renamed to
  struct stat written_ {};  // the file written, to know it again under a name
};

// The names in the directory, or an error.
std::string list_names(int dir_fd, std::vector<std::string>& names) {
  const int listing_fd = ::dup(dir_fd);
  if (listing_fd < 0) return with_reason("capture directory unreadable", errno);
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    const int error = errno;
    ::close(listing_fd);
    return with_reason("capture directory unreadable", error);
  }
  std::string failure;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) {
      if (errno != 0) failure = with_reason("capture directory unreadable", errno);
      break;
    }
    names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  return failure;
}

struct Part {
  const std::vector<std::uint8_t>* bytes;
  const char* extension;
};

}  // namespace

std::string snap_name(int number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "SNAP%04d.%s", number, extension);
  return name;
}

std::optional<int> capture_number_of(std::string_view name) {
  if (name.size() != 12) return std::nullopt;
  const std::string folded = platform::ascii_upper(name);
  if (!folded.starts_with("SNAP") || (!folded.ends_with(".SCR") && !folded.ends_with(".PNG"))) {
    return std::nullopt;
  }
  int number = 0;
  for (std::size_t i = 4; i < 8; ++i) {
    if (folded[i] < '0' || folded[i] > '9') return std::nullopt;
    number = number * 10 + (folded[i] - '0');
  }
  return number;
}

int highest_capture_number(const std::vector<std::string>& names) {
  int highest = 0;
  for (const std::string& name : names) {
    if (const std::optional<int> number = capture_number_of(name)) {
      if (*number > highest) highest = *number;
    }
  }
  return highest;
}

CaptureResult DirectoryCaptureStore::store(const CaptureContent& content) {
  auto failed = [](std::string why) { return CaptureResult{"", std::move(why), {}}; };
  const std::vector<std::uint8_t> png =
      encoder_.encode_rgb(platform::screen_width, platform::screen_height, content.rgb);
  if (png.empty()) return failed("the PNG could not be encoded");

  const platform::FileDescriptor dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return failed(with_reason("capture directory unreadable", errno));
  std::vector<std::string> names;
  // A directory that cannot be listed gives no number: starting again at 1 could only find
  // the names taken.
  if (std::string error = list_names(dir.get(), names); !error.empty()) return failed(error);
  if (after_each_step_) after_each_step_("listed");
  const int highest = highest_capture_number(names);
  if (highest >= last_capture_number) return failed("no capture number left");

  std::vector<Part> parts;
  if (content.scr) parts.push_back({&*content.scr, "SCR"});
  parts.push_back({&png, "PNG"});

  const SignalsHeld held;
  std::vector<std::unique_ptr<AsideFile>> files;
  for (const Part& part : parts) {
    files.push_back(std::make_unique<AsideFile>(dir.get(), temporary_names_, no_hard_links_));
    if (std::string error = files.back()->write(*part.bytes); !error.empty()) return failed(error);
  }
  // Takes back the names the first `count` files were linked as under this number.
  auto unlink_first = [&](std::size_t count, int number) {
    for (std::size_t i = 0; i < count; ++i) {
      files[i]->unlink_name(snap_name(number, parts[i].extension));
    }
  };
  // Taken numbers (another editor's, or a name planted there) are passed over; the files of
  // one capture share their number.
  for (int number = highest + 1; number <= last_capture_number; ++number) {
    std::size_t linked = 0;
    int error = 0;
    for (; linked < parts.size(); ++linked) {
      const std::string name = snap_name(number, parts[linked].extension);
      error = files[linked]->link_as(name);
      if (error != 0) break;
      if (after_each_step_) after_each_step_(name);
    }
    if (linked == parts.size()) {
      std::string late;
      for (std::unique_ptr<AsideFile>& file : files) {
        if (std::string error_text = file->close(); late.empty()) late = error_text;
      }
      if (!late.empty()) {
        unlink_first(parts.size(), number);
        return failed(late);
      }
      ::fsync(dir.get());
      CaptureResult result{snap_name(number, parts.front().extension), "", {}};
      for (const Part& part : parts) result.files.push_back(snap_name(number, part.extension));
      return result;
    }
    unlink_first(linked, number);
    if (error != EEXIST) return failed(write_failure(error));
  }
  return failed("no capture number left");
}

}  // namespace host

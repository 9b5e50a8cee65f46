#include "platform/dos_files.h"

#include <fcntl.h>
#if !defined(__EMSCRIPTEN__)
#include <sys/file.h>
#endif
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "platform/dos_names.h"
#include "platform/file_descriptor.h"

namespace platform {
namespace {

DosError open_error(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return DosError::path_not_found;
    case ENAMETOOLONG:
      return DosError::bad_file_name;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT:
      return DosError::too_many_files;
    case EAGAIN:
    case ETXTBSY:
      return DosError::permission_denied;
    default:
      return DosError::access_error;
  }
}

bool refused_in_this_mode(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EISDIR || error == ETXTBSY;
}

constexpr int open_flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A chain of symbolic links is followed this far, and a link's target may have this many
// parts (a DOS path holds at most 64 characters).
constexpr int most_links = 8;
constexpr std::size_t most_target_parts = 64;

// Opens the directory of the drive that these entries name from its root, one directory at a
// time and never through a link, so that no link can lead the walk off the drive. Returns the
// descriptor or -1 with errno set.
int open_directory(int root, std::span<const std::string> entries) {
  int directory = ::openat(root, ".", directory_flags);
  for (const std::string& entry : entries) {
    if (directory < 0) return -1;
    const int next = ::openat(directory, entry.c_str(), directory_flags);
    const int error = errno;
    ::close(directory);
    errno = error;
    directory = next;
  }
  return directory;
}

// The status of the entry that entries names, itself and not what a link leads to.
bool entry_status(int root, const std::vector<std::string>& entries, struct stat& status) {
  const FileDescriptor directory(
      open_directory(root, std::span(entries).first(entries.size() - 1)));
  return directory.get() >= 0 &&
         ::fstatat(directory.get(), entries.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The parts of an absolute link target below the drive's root (the drive named as it was
// given or by its real path), or nullopt when it lies off the drive.
std::optional<std::vector<std::string>> parts_below(const std::filesystem::path& target,
                                                    const std::filesystem::path& drive) {
  std::error_code error;
  for (const std::filesystem::path& root :
       {std::filesystem::absolute(drive, error).lexically_normal(),
        std::filesystem::canonical(drive, error)}) {
    if (root.empty()) continue;
    auto at = target.begin();
    bool below = true;
    for (const std::filesystem::path& part : root) {
      if (part.empty()) continue;
      while (at != target.end() && (at->empty() || *at == ".")) ++at;
      if (at == target.end() || *at != part) {
        below = false;
        break;
      }
      ++at;
    }
    if (below) return std::vector<std::string>(at, target.end());
  }
  return std::nullopt;
}

// Where the symbolic link that entries names leads on the drive: its target is taken one part
// at a time from the link's directory (or the drive's root), `..` never above the root and
// never through a link to a directory, as a typed name is. Entries then name what it leads
// to; false when the link leads off the drive, nowhere or through too many links.
bool follow_link(int root, const std::filesystem::path& drive, std::vector<std::string>& entries) {
  std::vector<std::string> parts;
  {
    const FileDescriptor directory(
        open_directory(root, std::span(entries).first(entries.size() - 1)));
    std::array<char, 4096> text{};
    const ssize_t n = directory.get() < 0 ? -1
                                          : ::readlinkat(directory.get(), entries.back().c_str(),
                                                         text.data(), text.size());
    if (n <= 0 || static_cast<std::size_t>(n) == text.size()) return false;
    const std::filesystem::path target(std::string(text.data(), static_cast<std::size_t>(n)));
    entries.pop_back();
    if (target.is_absolute()) {
      std::optional<std::vector<std::string>> below = parts_below(target, drive);
      if (!below) return false;
      entries.clear();
      parts = std::move(*below);
    } else {
      parts.assign(target.begin(), target.end());
    }
  }
  if (parts.size() > most_target_parts) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (entries.empty()) return false;  // above the drive's root
      entries.pop_back();
      continue;
    }
    entries.push_back(part);
    // A directory passed through is a directory itself, so that `..` after it is its parent.
    if (i + 1 < parts.size() && FileDescriptor(open_directory(root, entries)).get() < 0) {
      return false;
    }
  }
  return !entries.empty();
}

// What these entries lead to on the drive, following symbolic links there only. Returns the
// error for a name that must not be opened: a link off the drive, a device, FIFO, socket or
// directory. through_link tells whether a link was followed.
DosError find_file(int root, const std::filesystem::path& drive, std::vector<std::string>& entries,
                   bool& through_link) {
  through_link = false;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (!entry_status(root, entries, status)) {
      return through_link ? DosError::access_error : open_error(errno);  // a link to nothing
    }
    if (S_ISREG(status.st_mode)) return DosError::none;
    if (!S_ISLNK(status.st_mode) || links == most_links) return DosError::access_error;
    through_link = true;
    if (!follow_link(root, drive, entries)) return DosError::access_error;
  }
}

// Opens an existing ordinary file in the directory, read and write if it may be, never
// writable through a link: a file reached by a symbolic link opens for reading only, and so
// does one with a second name (another hard link), so that a write into it is refused.
// Returns the descriptor or -1 with errno set.
int open_existing(int dir_fd, const char* name, bool through_link) {
  int fd = -1;
  int opened_mode = O_RDONLY;
  for (const int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
    if (through_link && mode != O_RDONLY) continue;
    fd = ::openat(dir_fd, name, mode | O_NOFOLLOW | open_flags);
    opened_mode = mode;
    if (fd >= 0) break;
    if (!refused_in_this_mode(errno)) return -1;
  }
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink <= 1) return fd;
  if (opened_mode == O_RDONLY) return fd;
  const int reader = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | open_flags);
  struct stat again {};
  const bool same = reader >= 0 && ::fstat(reader, &again) == 0 && same_file(info, again);
  ::close(fd);
  if (same) return reader;
  if (reader >= 0) ::close(reader);
  errno = EACCES;
  return -1;
}

#if !defined(__EMSCRIPTEN__)
// Takes an exclusive lock on the file open at fd, trying again until wait has passed. True
// when it is had, or when the file system keeps no locks (nothing to share then but what was
// there before); false when another holds it still.
bool lock_within(int fd, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  constexpr struct timespec retry_pause = {0, 1'000'000};
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::nanosleep(&retry_pause, nullptr);
  }
  return true;
}
#endif

}  // namespace

DosFiles::DosFiles(std::filesystem::path working_dir, std::vector<struct stat> host_files)
    : working_dir_(std::move(working_dir)), host_files_(std::move(host_files)) {}

DosFiles::Opened DosFiles::open(std::string_view dos_name) {
  int handle = 0;
  while (handle < max_handles && is_open(handle)) ++handle;
  if (handle == max_handles) return {DosError::too_many_files};
  const Opened opened = memory_drive_ ? open_in_memory(dos_name, kept_[handle])
                                      : open_on_disk(dos_name, descriptors_[handle]);
  if (opened.error != DosError::none) return opened;
  written_[handle] = false;
  return {DosError::none, handle};
}

DosFiles::Opened DosFiles::open_in_memory(std::string_view dos_name, MemoryDrive::Handle& slot) {
  MemoryDrive::Opened opened = memory_drive_->open(dos_name);
  if (opened.error == DosError::none) slot = std::move(opened.handle);
  return {opened.error};
}

DosFiles::Opened DosFiles::open_on_disk(std::string_view dos_name, FileDescriptor& slot) {
  const ResolvedName resolved = resolve_dos_name(dos_name, working_dir_);
  if (resolved.error != DosError::none) return {resolved.error};
  if (between_resolving_and_walking_) between_resolving_and_walking_();

  const FileDescriptor root(::open(working_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return {open_error(errno)};
  std::vector<std::string> entries = resolved.entries;
  int fd = -1;
  if (!resolved.exists) {
    // O_EXCL never creates through a link: a link planted meanwhile is EEXIST.
    const FileDescriptor directory(
        open_directory(root.get(), std::span(entries).first(entries.size() - 1)));
    if (directory.get() < 0) return {open_error(errno)};
    fd = ::openat(directory.get(), entries.back().c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | open_flags, 0666);
    if (fd < 0 && errno != EEXIST) return {open_error(errno)};
  }
  if (fd < 0) {
    // Looked at before it is opened: opening a device or FIFO may do something by itself.
    bool through_link = false;
    if (const DosError error = find_file(root.get(), working_dir_, entries, through_link);
        error != DosError::none) {
      return {error};
    }
    const FileDescriptor directory(
        open_directory(root.get(), std::span(entries).first(entries.size() - 1)));
    if (directory.get() < 0) return {open_error(errno)};
    fd = open_existing(directory.get(), entries.back().c_str(), through_link);
    // A link put there since it was looked at is refused, not followed.
    if (fd < 0) return {errno == ELOOP ? DosError::access_error : open_error(errno)};
  }
  // Whatever was put under the name since it was looked at: only an ordinary file is kept
  // (the open did not wait, as O_NONBLOCK asks).
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {DosError::access_error};
  }
  // Written by the program, the host's trace or key script would be mixed with its bytes.
  if (std::any_of(host_files_.begin(), host_files_.end(),
                  [&](const struct stat& file) { return same_file(file, info); })) {
    ::close(fd);
    return {DosError::permission_denied};
  }
  slot.reset(fd);
  return {DosError::none};
}

bool DosFiles::is_open(int handle) const {
  if (handle < 0 || handle >= max_handles) return false;
  return memory_drive_ ? kept_[handle].bytes != nullptr : descriptors_[handle].get() >= 0;
}

DosError DosFiles::read(int handle, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!is_open(handle)) return DosError::access_error;
  if (memory_drive_) {
    MemoryDrive::read(kept_[handle], offset, out);
    return DosError::none;
  }
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(descriptors_[handle].get(), out.data() + got, out.size() - got,
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosError::access_error;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::fill(out.begin() + got, out.end(), std::uint8_t{0});
  return DosError::none;
}

std::size_t DosFiles::allowed(std::size_t count) const {
  return free_space_ ? static_cast<std::size_t>(std::min<std::uint64_t>(count, *free_space_))
                     : count;
}

DosError DosFiles::write(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!is_open(handle)) return DosError::access_error;
  const std::span<const std::uint8_t> fitting = bytes.first(allowed(bytes.size()));
  std::size_t put = 0;
  if (memory_drive_) {
    // As a descriptor opened for reading only refuses a write, once there is a byte to write.
    // No lock: a drive in memory has one editor only.
    if (!kept_[handle].writable && !fitting.empty()) return DosError::access_error;
    put = memory_drive_->write(kept_[handle], offset, fitting);
  } else {
    if (!written_[handle]) {
      if (const DosError error = lock_for_writing(handle); error != DosError::none) return error;
      written_[handle] = true;
    }
    const WriteResult result = write_all_at(descriptors_[handle].get(), offset, fitting);
    if (result.error != 0 && result.error != ENOSPC && result.error != EDQUOT &&
        result.error != EFBIG) {
      return DosError::access_error;
    }
    put = result.written;
  }
  if (free_space_) *free_space_ -= put;
  return put == bytes.size() ? DosError::none : DosError::disk_full;
}

void DosFiles::close(int handle) {
  if (!is_open(handle)) return;
  if (!memory_drive_ && !written_[handle]) unlock_after_reading(handle);
  descriptors_[handle].reset();
  kept_[handle] = {};
}

void DosFiles::close_all() {
  for (int handle = 0; handle < max_handles; ++handle) close(handle);
  write_locks_.clear();
}

DosError DosFiles::lock_for_writing(int handle) {
#if defined(__EMSCRIPTEN__)
  // The page runs one editor on its drive, and the Node host's files keep no locks.
  (void)handle;
  return DosError::none;
#else
  const int fd = descriptors_[handle].get();
  // A handle opened for reading only (a linked file) locks nothing: its write is refused.
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return DosError::none;
  struct stat file {};
  if (::fstat(fd, &file) != 0) return DosError::access_error;
  for (const WriteLock& held : write_locks_) {
    if (same_file(held.file, file)) return DosError::none;
  }
  WriteLock& lock = write_locks_.emplace_back();
  lock.file = file;
  // A descriptor of the same opening, so that the lock outlives this handle.
  lock.holder.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  DosError error = DosError::none;
  if (lock.holder.get() < 0) {
    error = DosError::too_many_files;
  } else if (!lock_within(lock.holder.get(), lock_wait_)) {
    error = DosError::permission_denied;
  }
  if (error != DosError::none) write_locks_.pop_back();
  return error;
#endif
}

void DosFiles::unlock_after_reading(int handle) {
  if (write_locks_.empty()) return;
  struct stat file {};
  if (::fstat(descriptors_[handle].get(), &file) != 0) return;
  std::erase_if(write_locks_, [&](const WriteLock& held) { return same_file(held.file, file); });
}

}  // namespace platform

#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

// Opens an existing file in the directory, read and write if it may be, never writable
// through a link: a symbolic link is followed for reading only, and a file with a second name
// (another hard link) opens for reading only, so that a write into it is refused. Returns the
// descriptor or -1 with errno set.
int open_existing(int dir_fd, const char* name) {
  int fd = -1;
  int opened_mode = O_RDONLY;
  for (const int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
    fd = ::openat(dir_fd, name, mode | O_NOFOLLOW | open_flags);
    opened_mode = mode;
    if (fd >= 0) break;
    if (errno == ELOOP) {
      fd = ::openat(dir_fd, name, O_RDONLY | open_flags);
      if (fd < 0) errno = EACCES;  // a link that leads nowhere is refused, not followed
      return fd;
    }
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

}  // namespace

DosFiles::DosFiles(std::filesystem::path working_dir)
    : working_dir_(std::move(working_dir)), descriptors_(max_handles, -1) {}

DosFiles::~DosFiles() {
  close_all();
}

DosFiles::Opened DosFiles::open(std::string_view dos_name) {
  const auto free_slot = std::find(descriptors_.begin(), descriptors_.end(), -1);
  if (free_slot == descriptors_.end()) return {DosError::too_many_files};
  const ResolvedName resolved = resolve_dos_name(dos_name, working_dir_);
  if (resolved.error != DosError::none) return {resolved.error};
  if (between_resolving_and_walking_) between_resolving_and_walking_();

  // Walked one directory at a time without following links, so that a link swapped in after
  // the name was resolved cannot lead off the drive either.
  FileDescriptor directory(::open(working_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return {open_error(errno)};
  for (std::size_t i = 0; i + 1 < resolved.entries.size(); ++i) {
    const int next = ::openat(directory.get(), resolved.entries[i].c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return {open_error(errno)};
    directory.reset(next);
  }
  const char* name = resolved.entries.back().c_str();

  int fd = -1;
  int error = 0;
  if (!resolved.exists) {
    // O_EXCL never creates through a link: a link planted meanwhile is EEXIST.
    fd = ::openat(directory.get(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | open_flags, 0666);
    error = errno;
  }
  if (fd < 0 && (resolved.exists || error == EEXIST)) {
    fd = open_existing(directory.get(), name);
    error = errno;
  }
  if (fd < 0) return {open_error(error)};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {DosError::access_error};
  }
  *free_slot = fd;
  return {DosError::none, static_cast<int>(free_slot - descriptors_.begin())};
}

bool DosFiles::is_open(int handle) const {
  return handle >= 0 && handle < max_handles && descriptors_[handle] >= 0;
}

DosError DosFiles::read(int handle, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!is_open(handle)) return DosError::access_error;
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(descriptors_[handle], out.data() + got, out.size() - got,
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosError::access_error;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::fill(out.begin() + got, out.end(), 0);
  return DosError::none;
}

DosError DosFiles::write(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!is_open(handle)) return DosError::access_error;
  std::size_t allowed = bytes.size();
  if (free_space_)
    allowed = static_cast<std::size_t>(std::min<std::uint64_t>(allowed, *free_space_));
  std::size_t put = 0;
  while (put < allowed) {
    const ssize_t n = ::pwrite(descriptors_[handle], bytes.data() + put, allowed - put,
                               static_cast<off_t>(offset + put));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return DosError::access_error;
    }
    put += static_cast<std::size_t>(n);
  }
  if (free_space_) *free_space_ -= put;
  return put == bytes.size() ? DosError::none : DosError::disk_full;
}

void DosFiles::close(int handle) {
  if (!is_open(handle)) return;
  ::close(descriptors_[handle]);
  descriptors_[handle] = -1;
}

void DosFiles::close_all() {
  for (int handle = 0; handle < max_handles; ++handle) close(handle);
}

}  // namespace platform

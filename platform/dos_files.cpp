#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_names.h"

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
  const char* path = resolved.path.c_str();

  int fd = -1;
  int error = 0;
  if (!resolved.exists) {
    fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | open_flags, 0666);
    error = errno;
  }
  if (fd < 0 && (resolved.exists || error == EEXIST)) {
    for (const int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
      fd = ::open(path, mode | open_flags);
      if (fd >= 0) break;
      error = errno;
      if (!refused_in_this_mode(error)) break;
    }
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

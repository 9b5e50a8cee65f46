#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// A POSIX file descriptor that is closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Whether two file statuses are of the same file (whatever names lead to it).
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct WriteResult {
  std::size_t written = 0;
  int error = 0;  // 0: every byte was written; ENOSPC when the file took no more
};

// Writes every byte with write(bytes, count, done) -> ssize_t, a write call that may store
// fewer bytes than asked or be interrupted by a signal before storing any (EINTR): it is
// called again for the rest until all are stored or it fails. Tests hand it a write that
// fails on purpose.
template <class Write>
WriteResult write_all_with(Write write, const void* bytes, std::size_t count) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  WriteResult result;
  while (result.written < count) {
    const ssize_t n = write(at + result.written, count - result.written, result.written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result.error = n < 0 ? errno : ENOSPC;
      break;
    }
    result.written += static_cast<std::size_t>(n);
  }
  return result;
}

// Every byte to fd at its file position; 0, or the errno of the failure.
inline int write_all(int fd, std::span<const std::uint8_t> bytes) {
  return write_all_with([fd](const std::uint8_t* at, std::size_t n,
                             std::size_t) { return ::write(fd, at, n); },
                        bytes.data(), bytes.size())
      .error;
}
inline int write_all(int fd, std::string_view bytes) {
  return write_all(fd, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Every byte to fd from offset on, whatever its file position.
inline WriteResult write_all_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return write_all_with(
      [fd, offset](const std::uint8_t* at, std::size_t n, std::size_t done) {
        return ::pwrite(fd, at, n, static_cast<off_t>(offset + done));
      },
      bytes.data(), bytes.size());
}

}  // namespace platform

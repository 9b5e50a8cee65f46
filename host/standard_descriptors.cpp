#include "host/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// clang-format off
// Under Node the C library's standard streams are no files of its own: Node is asked what
// its descriptor FD is open on. 1 with the device and inode of an ordinary file, else 0.
EM_JS(int, node_standard_file, (int fd, double* device, double* inode), {
  try {
    const status = require("fs").fstatSync(fd);
    if (!status.isFile()) return 0;
    HEAPF64[device >> 3] = status.dev;
    HEAPF64[inode >> 3] = status.ino;
    return 1;
  } catch (error) {
    return 0;
  }
});
// clang-format on
#endif

namespace host {
namespace {

// Whether descriptor FD is open on an ordinary file; its identity in *file if so.
bool standard_file(int fd, struct stat& file) {
#if defined(__EMSCRIPTEN__)
  double device = 0;
  double inode = 0;
  if (!node_standard_file(fd, &device, &inode)) return false;
  // As the C library's own stat fills them in from Node's numbers, so that the two compare.
  file.st_dev = static_cast<dev_t>(static_cast<std::uint32_t>(device));
  file.st_ino = static_cast<ino_t>(inode);
  file.st_mode = S_IFREG;
  return true;
#else
  return ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode);
#endif
}

}  // namespace

void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: the lower ones are open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      // Without /dev/null nothing is safe to open: end before anything is.
      std::_Exit(1);
    }
  }
}

std::vector<struct stat> standard_descriptor_files() {
  std::vector<struct stat> files;
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat file {};
    if (standard_file(fd, file)) files.push_back(file);
  }
  return files;
}

}  // namespace host

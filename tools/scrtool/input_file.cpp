#include "tools/scrtool/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_descriptor.h"

namespace scrtool {

std::string kind_of_file(unsigned mode) {
  if (S_ISREG(mode)) return "an ordinary file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not an ordinary file";
}

ReadBytes read_input(const std::filesystem::path& path) {
  ReadBytes result;
  const std::string name = path.string();
  auto refuse = [&](const std::string& why) {
    result.bytes.clear();
    result.error = "cannot read " + name + ": " + why;
    return result;
  };
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) {
    return refuse("it is " + kind_of_file(info.st_mode) + ", not an ordinary file");
  }
  // O_NONBLOCK: should the name be swapped for a FIFO after the check, opening it does not wait
  // for a writer; the descriptor's own kind is checked again below.
  const platform::FileDescriptor fd(
      open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return refuse(std::strerror(errno));
  if (fstat(fd.get(), &info) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) {
    return refuse("it is " + kind_of_file(info.st_mode) + ", not an ordinary file");
  }
  if (static_cast<std::size_t>(info.st_size) > largest_input_bytes) {
    return refuse("it is " + std::to_string(info.st_size) + " bytes; the largest accepted is " +
                  std::to_string(largest_input_bytes));
  }
  result.bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (true) {
    if (done == result.bytes.size()) {
      // The file may have grown since fstat: read on, within the limit.
      if (result.bytes.size() >= largest_input_bytes) break;
      result.bytes.resize(std::min(largest_input_bytes, result.bytes.size() * 2 + 4096));
    }
    const ssize_t n = read(fd.get(), result.bytes.data() + done, result.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  result.bytes.resize(done);
  return result;
}

std::string known_format(const std::string& bytes) {
  auto starts = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
  if (starts("\x89PNG\r\n\x1a\n")) return "a PNG image";
  if (starts("\xff\xd8\xff")) return "a JPEG image";
  if (starts("GIF87a") || starts("GIF89a")) return "a GIF image";
  if (starts("BM")) return "a BMP image";
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
    return "a TIFF image";
  if (bytes.size() >= 12 && starts("RIFF") && bytes.compare(8, 4, "WEBP") == 0)
    return "a WebP image";
  if (starts("%PDF")) return "a PDF document";
  if (starts("PK\x03\x04")) return "a ZIP archive";
  if (starts("\x1f\x8b")) return "a gzip archive";
  if (starts("\x7f"
             "ELF"))
    return "an ELF program";
  return "";
}

}  // namespace scrtool

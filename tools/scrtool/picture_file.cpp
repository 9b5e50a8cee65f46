#include "tools/scrtool/picture_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace scrtool {
namespace {
constexpr auto file_plane_order = platform::picture_file::plane_order;
constexpr std::size_t plane_bytes = platform::picture_file::plane_bytes;
}  // namespace

ReadScr read_scr(const std::filesystem::path& path) {
  ReadScr result;
  std::error_code fs_error;
  if (std::filesystem::is_directory(path, fs_error)) {
    result.error = "cannot read " + path.string() + ": it is a directory";
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = "cannot read " + path.string() + ": " + std::strerror(errno);
    return result;
  }
  std::string bytes;
  bytes.resize(complete_size);
  in.read(bytes.data(), static_cast<std::streamsize>(complete_size));
  const std::size_t got = static_cast<std::size_t>(in.gcount());
  if (in.bad()) {
    result.error = "cannot read " + path.string() + ": read error";
    return result;
  }
  result.file_size = std::filesystem::file_size(path, fs_error);
  if (fs_error) result.file_size = got;
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), '\0');
  ScrPicture& picture = result.picture;
  for (int a = 0; a < 16; ++a) picture.palette[a] = static_cast<std::uint8_t>(bytes[a]);
  for (std::size_t block = 0; block < 4; ++block) {
    const int plane = file_plane_order[block];
    const char* data = bytes.data() + 16 + block * plane_bytes;
    for (std::size_t offset = 0; offset < plane_bytes; ++offset) {
      const auto byte = static_cast<std::uint8_t>(data[offset]);
      if (byte == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if (byte & (0x80 >> bit))
          picture.attributes[offset * 8 + bit] |= static_cast<std::uint8_t>(1 << plane);
      }
    }
  }
  return result;
}

std::string scr_bytes(const ScrPicture& picture) {
  std::string bytes(picture.palette.begin(), picture.palette.end());
  bytes.reserve(complete_size);
  for (const int plane : file_plane_order) {
    for (std::size_t offset = 0; offset < plane_bytes; ++offset) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (picture.attributes[offset * 8 + bit] >> plane & 1)
          byte |= static_cast<std::uint8_t>(0x80 >> bit);
      }
      bytes.push_back(static_cast<char>(byte));
    }
  }
  return bytes;
}

int first_bad_palette_entry(const ScrPicture& picture) {
  for (int a = 0; a < 16; ++a) {
    if (picture.palette[a] > 63) return a;
  }
  return -1;
}

std::string write_file_safely(const std::filesystem::path& path, const std::string& bytes,
                              bool overwrite) {
  std::error_code fs_error;
  if (!overwrite && std::filesystem::exists(std::filesystem::symlink_status(path, fs_error))) {
    return path.string() + " exists; use --force to overwrite it";
  }
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return "cannot write " + path.string() + ": " + std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = std::strerror(n < 0 ? errno : ENOSPC);
      close(fd);
      unlink(temp.c_str());
      return "cannot write " + path.string() + ": " + reason;
    }
    done += static_cast<std::size_t>(n);
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    unlink(temp.c_str());
    return "cannot write " + path.string() + ": " + reason;
  }
  return "";
}

}  // namespace scrtool

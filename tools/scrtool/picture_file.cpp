#include "tools/scrtool/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_descriptor.h"
#include "platform/picture_name.h"
#include "tools/scrtool/input_file.h"

namespace scrtool {
namespace {
constexpr auto file_plane_order = platform::picture_file::plane_order;
constexpr std::size_t plane_bytes = platform::picture_file::plane_bytes;

}  // namespace

ScrPicture parse_scr(const std::string& file) {
  std::string bytes = file.substr(0, complete_size);
  bytes.resize(complete_size, '\0');
  ScrPicture picture;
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
  return picture;
}

ReadScr read_scr(const std::filesystem::path& path) {
  ReadScr result;
  const ReadBytes read = read_input(path);
  if (!read.error.empty()) {
    result.error = read.error;
    return result;
  }
  if (const std::string format = known_format(read.bytes); !format.empty()) {
    result.error = path.string() + " is " + format + ", not a .scr picture";
    return result;
  }
  result.file_size = read.bytes.size();
  result.picture = parse_scr(read.bytes);
  for (int a = 0; a < 16; ++a) {
    if (result.picture.palette[a] > 63) {
      result.error = path.string() + " is not a .scr picture: the palette byte of attribute " +
                     std::to_string(a) + " is " + std::to_string(result.picture.palette[a]) +
                     ", not a display colour (0 to 63)";
      return result;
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

std::string unloadable_name(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (platform::is_loadable_picture_name(name)) return "";
  const std::filesystem::path suggestion =
      path.parent_path() / platform::loadable_picture_name_like(name);
  return name + " is no name the editor can load (" +
         std::string(platform::loadable_picture_rule) + "); try " + suggestion.string();
}

std::string output_problem(const std::filesystem::path& path, bool overwrite,
                           const std::vector<std::filesystem::path>& inputs) {
  struct stat out {};
  if (lstat(path.c_str(), &out) != 0) return "";  // nothing there yet
  const std::string name = path.string();
  if (S_ISDIR(out.st_mode)) return "cannot write " + name + ": it is a directory";
  if (!S_ISREG(out.st_mode)) {
    return "cannot write " + name + ": it is " + kind_of_file(out.st_mode) +
           ", and only an ordinary file is ever replaced";
  }
  for (const auto& input : inputs) {
    struct stat in {};
    if (stat(input.c_str(), &in) == 0 && platform::same_file(in, out)) {
      return "cannot write " + name + ": it is the input " + input.string();
    }
  }
  if (!overwrite) return name + " exists; use --force to overwrite it";
  return "";
}

std::string write_file_safely(const std::filesystem::path& path, const std::string& bytes,
                              bool overwrite, const std::vector<std::filesystem::path>& inputs) {
  if (std::string problem = output_problem(path, overwrite, inputs); !problem.empty()) {
    return problem;
  }
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return "cannot write " + path.string() + ": " + std::strerror(errno);
  const int write_error = platform::write_all(fd, bytes);
  std::string reason = write_error == 0 ? "" : std::strerror(write_error);
  if (reason.empty()) {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  // One close, checked: a write error may show only there.
  if (close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
  if (!reason.empty()) {
    unlink(temp.c_str());
    return "cannot write " + path.string() + ": " + reason;
  }
  // Checked again just before the rename, which replaces whatever entry stands there.
  if (std::string problem = output_problem(path, overwrite, inputs); !problem.empty()) {
    unlink(temp.c_str());
    return problem;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    unlink(temp.c_str());
    return "cannot write " + path.string() + ": " + reason;
  }
  return "";
}

}  // namespace scrtool

/*
 * Converts a picture between its file bytes and one attribute per pixel, and checks picture names
 * against what the editor loads. The bytes are 16 palette entries, then four bit planes in the
 * order of file_plane_order; parse_scr and scr_bytes both follow that table, so a change to it
 * affects reading and writing alike. read_scr adds the checks that parse_scr leaves out. The two
 * name functions work from the path and never parse a picture.
 */
#include "tools/scrtool/picture_file.h"

#include "platform/picture_name.h"
#include "tools/scrtool/input_file.h"

namespace scrtool {
namespace {
constexpr auto file_plane_order = platform::picture_file::plane_order;
constexpr std::size_t plane_bytes = platform::picture_file::plane_bytes;

}  // namespace

ScrPicture parse_scr(const std::string& file) {
  std::string bytes = file.substr(0, complete_size);
  // Zeros fill up a short file, so the plane loops below can index without checking its length.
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
        // The highest bit is the leftmost pixel: byte 0x40 at offset 2 sets this plane's bit in
        // pixel 2 * 8 + 1 = 17.
        if (byte & (0x80 >> bit))
          picture.attributes[offset * 8 + bit] |= static_cast<std::uint8_t>(1 << plane);
      }
    }
  }
  return picture;
}

ReadScr read_scr(const std::filesystem::path& path) {
  ReadScr result;
  // Only the loader's bytes are read; a longer file's length is told, not read.
  const ReadPrefix read = read_prefix(path, complete_size);
  if (!read.error.empty()) {
    result.error = read.error;
    return result;
  }
  // Must come before parsing, since parse_scr turns any bytes into a picture.
  if (const std::string format = known_format(read.bytes); !format.empty()) {
    result.error = shown_name(path) + " is " + format + ", not a .scr picture";
    return result;
  }
  result.file_size = read.size;
  result.picture = parse_scr(read.bytes);
  for (int a = 0; a < 16; ++a) {
    if (result.picture.palette[a] > 63) {
      // The picture and size are already filled in here, so callers must go by error.
      result.error = shown_name(path) + " is not a .scr picture: the palette byte of attribute " +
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
        // Shifts before masking, taking this plane's bit of the attribute.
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
  return platform::unloadable_picture_message(name, suggestion.string());
}

std::optional<std::filesystem::path> loaded_instead(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::string entry =
      platform::picture_entry_loaded(name, path.has_parent_path() ? path.parent_path() : ".");
  if (entry.empty() || entry == name) return std::nullopt;
  // For a bare name the search used ".", but the result stays bare too, as the parent is empty.
  return path.parent_path() / entry;
}

}  // namespace scrtool

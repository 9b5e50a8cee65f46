#include "host/screen_capture.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/display_memory.h"

namespace host {
namespace {

std::string snap_name(int number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "SNAP%04d.%s", number, extension);
  return name;
}

std::string write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return std::strerror(errno);
  return {};
}

}  // namespace

int next_capture_number(const std::filesystem::path& dir) {
  int highest = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() != 12 || (name.compare(0, 4, "SNAP") != 0 && name.compare(0, 4, "snap") != 0))
      continue;
    int number = 0;
    bool digits = true;
    for (int i = 4; i < 8; ++i) {
      if (name[i] < '0' || name[i] > '9') digits = false;
      number = number * 10 + (name[i] - '0');
    }
    if (digits && name[8] == '.' && number > highest) highest = number;
  }
  return highest + 1;
}

CaptureResult DirectoryCaptureStore::store(const CaptureContent& content) {
  const int number = next_capture_number(dir_);
  CaptureResult result;
  if (content.scr) {
    result.name = snap_name(number, "SCR");
    result.error = write_bytes(dir_ / result.name, *content.scr);
    if (!result.error.empty()) return result;
  }
  const std::vector<std::uint8_t> png =
      encoder_.encode_rgb(platform::screen_width, platform::screen_height, content.rgb);
  const std::string png_name = snap_name(number, "PNG");
  if (!content.scr) result.name = png_name;
  if (png.empty()) {
    result.error = "the PNG could not be encoded";
    return result;
  }
  result.error = write_bytes(dir_ / png_name, png);
  return result;
}

}  // namespace host

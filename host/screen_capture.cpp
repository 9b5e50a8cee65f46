#include "host/screen_capture.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "host/png_writer.h"
#include "platform/picture_file.h"

namespace host {
namespace {

std::string snap_name(int number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "SNAP%04d.%s", number, extension);
  return name;
}

std::string write_scr(const platform::EgaAdapter& adapter, const std::filesystem::path& path) {
  std::vector<char> bytes;
  bytes.reserve(platform::picture_file::complete_size);
  for (const std::uint8_t colour : adapter.palette.registers)
    bytes.push_back(static_cast<char>(colour));
  for (const int plane : platform::picture_file::plane_order) {
    const std::uint8_t* data = adapter.memory.plane_data(plane, adapter.visible_page);
    for (int i = 0; i < platform::page_bytes; ++i)
      bytes.push_back(data ? static_cast<char>(data[i]) : 0);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

CaptureResult capture_screen(const platform::EgaAdapter& adapter,
                             const std::filesystem::path& dir) {
  const int number = next_capture_number(dir);
  CaptureResult result;
  const bool graphics = adapter.mode == platform::DisplayMode::graphics;
  if (graphics) {
    result.name = snap_name(number, "SCR");
    result.error = write_scr(adapter, dir / result.name);
    if (!result.error.empty()) return result;
  }
  std::vector<std::uint32_t> rgb(platform::frame_pixels);
  platform::compose_frame(adapter, std::span<std::uint32_t, platform::frame_pixels>(rgb));
  const std::string png_name = snap_name(number, "PNG");
  const std::string png_error =
      write_rgb_png(dir / png_name, platform::screen_width, platform::screen_height, rgb);
  if (!graphics) result.name = png_name;
  if (result.error.empty()) result.error = png_error;
  return result;
}

}  // namespace host

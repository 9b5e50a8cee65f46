#include "tests/support/picture.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace fourplane_test {
namespace {
// The file's own layout, independent of platform/picture_file.h (see picture.h).
constexpr std::array<int, 4> file_plane_order = {0, 2, 1, 3};
constexpr std::size_t plane_bytes = 28'000;
}  // namespace

std::string Picture::to_scr() const {
  std::string bytes(palette.begin(), palette.end());
  for (const int plane : file_plane_order) {
    for (std::size_t offset = 0; offset < plane_bytes; ++offset) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (pixels[offset * 8 + bit] >> plane & 1) byte |= 0x80 >> bit;
      }
      bytes.push_back(static_cast<char>(byte));
    }
  }
  return bytes;
}

Picture Picture::from_scr(const std::string& bytes) {
  Picture picture;
  auto byte_at = [&](std::size_t i) -> std::uint8_t {
    return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0;
  };
  for (std::size_t i = 0; i < 16; ++i) picture.palette[i] = byte_at(i);
  for (std::size_t block = 0; block < 4; ++block) {
    const int plane = file_plane_order[block];
    for (std::size_t offset = 0; offset < plane_bytes; ++offset) {
      const std::uint8_t byte = byte_at(16 + block * plane_bytes + offset);
      for (int bit = 0; bit < 8; ++bit) {
        if (byte & (0x80 >> bit)) picture.pixels[offset * 8 + bit] |= 1 << plane;
      }
    }
  }
  return picture;
}

Picture patterned_picture() {
  Picture picture;
  picture.palette = {1, 8, 9, 18, 27, 36, 45, 54, 63, 7, 14, 21, 28, 35, 42, 49};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3 + (x * y) / 5) % 16);
    }
  }
  return picture;
}

std::vector<Rgb> read_png(const std::string& path, int& png_width, int& png_height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error("cannot read " + path);
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<Rgb> rgb(image.width * image.height);
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    throw std::runtime_error("cannot decode " + path);
  }
  png_width = static_cast<int>(image.width);
  png_height = static_cast<int>(image.height);
  return rgb;
}

Rgb display_colour(int v) {
  auto channel = [&](int low_bit, int high_bit) {
    return static_cast<std::uint8_t>(0xAA * (v >> low_bit & 1) + 0x55 * (v >> high_bit & 1));
  };
  return {channel(2, 5), channel(1, 4), channel(0, 3)};
}

}  // namespace fourplane_test

/*
 * Converts test pictures between attributes per pixel, .scr bytes and RGB PNGs, and compares two
 * of them. to_scr and from_scr mirror each other through one shared plane order, so for a
 * full-size file each undoes the other. Colours arise only on the way to a PNG: write_png sends
 * each attribute through the picture's palette and then display_colour. same_pixels uses both
 * routes when a comparison fails, leaving the pictures in files named after the running test.
 */
#include "tests/support/picture.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fourplane_test {
namespace {
// The file's own layout, independent of platform/picture_file.h (see picture.h).
constexpr std::array<int, 4> file_plane_order = {0, 2, 1, 3};
// One bit for each pixel of a plane: 640 * 350 / 8 = 28,000. Four planes and the 16 palette bytes
// make 112,016, the complete_file_size of picture.h.
constexpr std::size_t plane_bytes = 28'000;
}  // namespace

// Each plane gathers one bit of every attribute. Attribute 4 at pixel 0 has only bit 2 set, and
// plane 2 is second in the file, so it becomes 0x80 in byte 16 + 28,000 = 28,016.
std::string Picture::to_scr() const {
  std::string bytes(palette.begin(), palette.end());
  for (const int plane : file_plane_order) {
    for (std::size_t offset = 0; offset < plane_bytes; ++offset) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        // The leftmost of eight pixels takes the top bit: pixel 0 gives 0x80, pixel 7 gives 0x01.
        // The shift binds tighter than &, so this tests bit "plane" of the attribute.
        if (pixels[offset * 8 + bit] >> plane & 1) byte |= 0x80 >> bit;
      }
      bytes.push_back(static_cast<char>(byte));
    }
  }
  return bytes;
}

Picture Picture::from_scr(const std::string& bytes) {
  Picture picture;
  // Bytes past the end read as 0, so a short file gives a picture instead of an exception, and
  // bytes beyond the fourth plane are ignored. An empty string gives a palette of zeros, not the
  // default one.
  auto byte_at = [&](std::size_t i) -> std::uint8_t {
    return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0;
  };
  for (std::size_t i = 0; i < 16; ++i) picture.palette[i] = byte_at(i);
  for (std::size_t block = 0; block < 4; ++block) {
    const int plane = file_plane_order[block];
    for (std::size_t offset = 0; offset < plane_bytes; ++offset) {
      const std::uint8_t byte = byte_at(16 + block * plane_bytes + offset);
      for (int bit = 0; bit < 8; ++bit) {
        // The planes are ORed together, which relies on the new picture's pixels starting at 0. A
        // byte 0x41 at the start of the second block adds 4 to pixels 1 and 7.
        if (byte & (0x80 >> bit)) picture.pixels[offset * 8 + bit] |= 1 << plane;
      }
    }
  }
  return picture;
}

Picture patterned_picture() {
  Picture picture;
  // Differs from the default palette in every entry, so a round trip that lost the palette would
  // show.
  picture.palette = {1, 8, 9, 18, 27, 36, 45, 54, 63, 7, 14, 21, 28, 35, 42, 49};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The x * y term makes the step along a row depend on y. At x = 10, y = 5 the sum is 70 + 15
      // + 10 = 95, which is attribute 15.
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
  // Set between the two calls: libpng then converts whatever the file holds to 8-bit RGB, three
  // bytes a pixel, which is how Rgb lies in the vector.
  image.format = PNG_FORMAT_RGB;
  std::vector<Rgb> rgb(image.width * image.height);
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    throw std::runtime_error("cannot decode " + path);
  }
  png_width = static_cast<int>(image.width);
  png_height = static_cast<int>(image.height);
  return rgb;
}

// Bits 0 to 2 add 0xAA to blue, green and red, bits 3 to 5 add 0x55 in the same order. Value 20
// has bits 2 and 4 set: red 0xAA, green 0x55, blue 0, which is EGA brown.
Rgb display_colour(int v) {
  auto channel = [&](int low_bit, int high_bit) {
    return static_cast<std::uint8_t>(0xAA * (v >> low_bit & 1) + 0x55 * (v >> high_bit & 1));
  };
  return {channel(2, 5), channel(1, 4), channel(0, 3)};
}

bool write_png(const Picture& picture, const std::string& path) {
  std::vector<Rgb> rgb;
  rgb.reserve(picture.pixels.size());
  for (const std::uint8_t a : picture.pixels)
    rgb.push_back(display_colour(picture.palette[a & 15]));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

namespace {

// Where the pictures of a failed comparison go, named by the test.
std::filesystem::path failed_picture_stem(const std::string& what) {
  // Null when no test is running; the files are then called "picture".
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "picture";
  if (!what.empty()) name += "-" + what;
  // Parameterized tests have '/' in their names, which would otherwise be taken as directories.
  for (char& c : name) {
    if (c == '/' || c == ' ') c = '_';
  }
  // Beside the test program (the build tree), wherever it was started from.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path dir =
      (error ? std::filesystem::current_path() : program.parent_path()) / "failed-pictures";
  std::filesystem::create_directories(dir, error);
  return dir / name;
}

}  // namespace

::testing::AssertionResult same_pixels(const Picture& got, const Picture& expected,
                                       const std::string& what) {
  constexpr int named = 5;
  int differing = 0;
  std::ostringstream first;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Only attributes are compared: two pictures with different palettes still count as the
      // same.
      if (got.at(x, y) == expected.at(x, y)) continue;
      if (++differing <= named) {
        first << "\n  pixel " << x << "," << y << ": attribute " << int(got.at(x, y))
              << ", expected " << int(expected.at(x, y));
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  // Reached only on a difference, so a passing comparison writes no files. A second failure in the
  // same test with the same "what" overwrites the first one's pictures.
  const std::filesystem::path stem = failed_picture_stem(what);
  const std::string got_png = stem.string() + ".got.png";
  std::ofstream(stem.string() + ".got.scr", std::ios::binary) << got.to_scr();
  write_png(got, got_png);
  write_png(expected, stem.string() + ".expected.png");
  return ::testing::AssertionFailure()
         << differing << " of " << width * height << " pixels differ" << first.str()
         << (differing > named ? "\n  ..." : "") << "\n  the picture got: " << got_png;
}

}  // namespace fourplane_test

#include "tests/support/scrtool_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <zlib.h>

namespace fourplane_test {

RunResult scrtool(const Workdir& dir, const std::vector<std::string>& args, int seconds) {
  std::vector<std::string> all = {std::to_string(seconds), SCRTOOL_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  return run_binary("/usr/bin/timeout", dir, all);
}

scrtool::RgbImage solid(int w, int h, std::array<std::uint8_t, 3> rgb) {
  scrtool::RgbImage image{w, h, {}};
  image.rgb.reserve(static_cast<std::size_t>(w) * h * 3);
  for (int i = 0; i < w * h; ++i) image.rgb.insert(image.rgb.end(), rgb.begin(), rgb.end());
  return image;
}

void fill(scrtool::RgbImage& image, int x0, int y0, int x1, int y1,
          std::array<std::uint8_t, 3> rgb) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::copy(rgb.begin(), rgb.end(),
                &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3]);
    }
  }
}

std::array<std::uint8_t, 3> hex(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}

std::string png_of(const scrtool::RgbImage& image) {
  std::string error;
  const std::string bytes = scrtool::png_bytes(image, error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

std::string jpeg_bytes(const scrtool::RgbImage& image, const JpegOptions& options) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // the encoder's errors end the test program
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = options.cmyk ? 4 : 3;
  info.in_color_space = options.cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  if (!options.app1.empty()) {
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(options.app1.data()),
                      static_cast<unsigned>(options.app1.size()));
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * info.input_components);
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* rgb =
        &image.rgb[static_cast<std::size_t>(info.next_scanline) * image.width * 3];
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < info.input_components; ++c) {
        // Inverted CMYK, as Adobe's encoders write it: 255 is no ink.
        row[static_cast<std::size_t>(x) * info.input_components + c] =
            options.cmyk ? (c < 3 ? rgb[x * 3 + c] : 255) : rgb[x * 3 + c];
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

std::string jpeg_bytes(const scrtool::RgbImage& image, int quality) {
  JpegOptions options;
  options.quality = quality;
  return jpeg_bytes(image, options);
}

std::uint32_t crc32_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string big_endian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
  return big_endian(static_cast<std::uint32_t>(data.size())) + type + data +
         big_endian(crc32_of(type + data));
}

scrtool::LinearImage shown(const Workdir& dir, const std::string& name) {
  const Picture picture = Picture::from_scr(dir.read(name));
  scrtool::LinearImage screen{width, height, {}};
  screen.pixels.reserve(picture.pixels.size());
  for (const std::uint8_t a : picture.pixels) {
    const Rgb c = display_colour(picture.palette[a]);
    screen.pixels.push_back(
        {scrtool::srgb_to_linear(c.r), scrtool::srgb_to_linear(c.g), scrtool::srgb_to_linear(c.b)});
  }
  return screen;
}

}  // namespace fourplane_test

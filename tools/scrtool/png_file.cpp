#include "tools/scrtool/png_file.h"

#include <png.h>

namespace scrtool {

ReadPng read_png(const std::filesystem::path& path) {
  ReadPng result;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    result.error = "cannot read " + path.string() + ": " + image.message;
    png_image_free(&image);
    return result;
  }
  if (image.width > largest_png_side || image.height > largest_png_side) {
    result.error = path.string() + " is " + std::to_string(image.width) + " x " +
                   std::to_string(image.height) + " pixels; the largest side accepted is " +
                   std::to_string(largest_png_side);
    png_image_free(&image);
    return result;
  }
  image.format = PNG_FORMAT_RGB;
  result.image.width = static_cast<int>(image.width);
  result.image.height = static_cast<int>(image.height);
  result.image.rgb.resize(PNG_IMAGE_SIZE(image));
  png_color black{0, 0, 0};
  if (!png_image_finish_read(&image, &black, result.image.rgb.data(), 0, nullptr)) {
    result.error = "cannot read " + path.string() + ": " + image.message;
    result.image = {};
  }
  png_image_free(&image);
  return result;
}

std::string png_bytes(const RgbImage& rgb, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgb.width);
  image.height = static_cast<png_uint_32>(rgb.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, rgb.rgb.data(), 0, nullptr)) {
    error = image.message;
    return "";
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.rgb.data(), 0, nullptr)) {
    error = image.message;
    return "";
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace scrtool

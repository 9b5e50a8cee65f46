#include "tools/scrtool/png_file.h"

#include <png.h>

#include "tools/scrtool/input_file.h"

namespace scrtool {

std::string too_large_message(const std::string& name, unsigned long width, unsigned long height) {
  return name + " is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels; the largest side accepted is " + std::to_string(largest_image_side);
}

ReadImage read_image(const std::filesystem::path& path) {
  const ReadBytes read = read_input(path);
  if (!read.error.empty()) return {{}, read.error};
  const std::string name = path.string();
  const std::string format = known_format(read.bytes);
  if (format == "a PNG image") return decode_png(read.bytes, name);
  if (format == "a JPEG image") return decode_jpeg(read.bytes, name);
  return {{},
          "cannot read " + name + ": " + (format.empty() ? "it is" : "it is " + format + ",") +
              " not a PNG or JPEG image"};
}

ReadImage decode_png(const std::string& bytes, const std::string& name) {
  ReadImage result;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    result.error = "cannot read " + name + ": " + image.message;
    png_image_free(&image);
    return result;
  }
  if (image.width > largest_image_side || image.height > largest_image_side) {
    result.error = too_large_message(name, image.width, image.height);
    png_image_free(&image);
    return result;
  }
  image.format = PNG_FORMAT_RGB;
  result.image.width = static_cast<int>(image.width);
  result.image.height = static_cast<int>(image.height);
  result.image.rgb.resize(PNG_IMAGE_SIZE(image));
  png_color black{0, 0, 0};
  if (!png_image_finish_read(&image, &black, result.image.rgb.data(), 0, nullptr)) {
    result.error = "cannot read " + name + ": " + image.message;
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

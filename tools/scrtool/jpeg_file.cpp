// JPEG input through libjpeg, whose errors end in a longjmp back to decode_jpeg.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "tools/scrtool/png_file.h"

namespace scrtool {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  errors->base.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void no_output(j_common_ptr) {}

enum class Outcome { done, failed, too_large, cmyk };

// Only plain data lives in this frame across setjmp: the image and the message are the
// caller's, reached through pointers, so a longjmp leaves them well defined.
Outcome decode_into(const std::string& bytes, RgbImage* image, char* message) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error;
  errors.base.output_message = no_output;  // warnings (a truncated file) are not fatal
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
    return Outcome::failed;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  image->width = static_cast<int>(info.image_width);
  image->height = static_cast<int>(info.image_height);
  if (info.image_width > largest_image_side || info.image_height > largest_image_side) {
    jpeg_destroy_decompress(&info);
    return Outcome::too_large;
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return Outcome::cmyk;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image->width = static_cast<int>(info.output_width);
  image->height = static_cast<int>(info.output_height);
  image->rgb.resize(static_cast<std::size_t>(info.output_width) * info.output_height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row =
        &image->rgb[static_cast<std::size_t>(info.output_scanline) * info.output_width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return Outcome::done;
}

}  // namespace

ReadImage decode_jpeg(const std::string& bytes, const std::string& name) {
  ReadImage result;
  char message[JMSG_LENGTH_MAX] = "";
  switch (decode_into(bytes, &result.image, message)) {
    case Outcome::done:
      return result;
    case Outcome::failed:
      result.error = "cannot read " + name + ": " + message;
      break;
    case Outcome::too_large:
      result.error = too_large_message(name, static_cast<unsigned long>(result.image.width),
                                       static_cast<unsigned long>(result.image.height));
      break;
    case Outcome::cmyk:
      result.error = "cannot read " + name + ": a CMYK JPEG is not supported";
      break;
  }
  result.image = {};
  return result;
}

}  // namespace scrtool

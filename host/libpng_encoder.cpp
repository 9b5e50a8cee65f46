/*
 * Packs 32-bit pixels into three-byte RGB and has the PNG writer build the file in memory. A side
 * below one or too few pixels gives an empty result.
 */
#include "host/libpng_encoder.h"

#include <string>

#include "png/png_writer.h"

namespace host {

std::vector<std::uint8_t> LibpngEncoder::encode_rgb(int width, int height,
                                                    std::span<const std::uint32_t> pixels) const {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return {};
  }
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const std::uint32_t pixel : pixels.first(static_cast<std::size_t>(width) * height)) {
    // The top byte is dropped: 0x00AA5500 goes in as AA, 55, 00.
    rgb.insert(rgb.end(),
               {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                static_cast<std::uint8_t>(pixel)});
  }
  std::string error;
  return png::rgb_file(width, height, rgb, error);
}

}  // namespace host

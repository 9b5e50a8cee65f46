#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Turns 0xRRGGBB pixels, row by row, into the bytes of an 8-bit RGB PNG file.
class PngEncoder {
 public:
  virtual ~PngEncoder() = default;
  // Empty when the image could not be encoded.
  virtual std::vector<std::uint8_t> encode_rgb(int width, int height,
                                               std::span<const std::uint32_t> pixels) const = 0;
};

}  // namespace host

#pragma once
#include "host/png_encoder.h"

namespace host {

// PNG encoding by libpng, in memory.
class LibpngEncoder : public PngEncoder {
 public:
  std::vector<std::uint8_t> encode_rgb(int width, int height,
                                       std::span<const std::uint32_t> pixels) const override;
};

}  // namespace host

#pragma once
#include "host/png_encoder.h"

namespace host {

// PNG encoding in the Node build (emscripten only): the pixels through Node's own zlib.
class NodePngEncoder : public PngEncoder {
 public:
  std::vector<std::uint8_t> encode_rgb(int width, int height,
                                       std::span<const std::uint32_t> pixels) const override;
};

}  // namespace host

#include "host/web/node_png_encoder.h"

#include <emscripten.h>

#include <cstdlib>

#include "host/web/png_file.h"

// clang-format off
// The bytes as a zlib stream by Node's zlib, in memory the caller frees (null when none was
// left); their count in *size.
EM_JS(std::uint8_t*, node_deflate, (const std::uint8_t* bytes, int length, int* size), {
  const stream = require("zlib").deflateSync(HEAPU8.subarray(bytes, bytes + length));
  const at = _malloc(stream.length);
  if (!at) return 0;
  HEAPU8.set(stream, at);
  HEAP32[size >> 2] = stream.length;
  return at;
});
// clang-format on

namespace host {

std::vector<std::uint8_t> NodePngEncoder::encode_rgb(int width, int height,
                                                     std::span<const std::uint32_t> pixels) const {
  const std::vector<std::uint8_t> rows = png_rgb_rows(width, height, pixels);
  if (rows.empty()) return {};
  int size = 0;
  std::uint8_t* stream = node_deflate(rows.data(), static_cast<int>(rows.size()), &size);
  if (!stream) return {};
  const std::vector<std::uint8_t> png = png_rgb_file(width, height, std::span(stream, size));
  std::free(stream);
  return png;
}

}  // namespace host

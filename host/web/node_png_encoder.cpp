#include "host/web/node_png_encoder.h"

#include <emscripten.h>

#include <cstdlib>

// clang-format off
// Builds the PNG file of rows of RGB bytes, each row led by filter byte 0; the bytes are in
// memory the caller frees, their count in *size.
EM_JS(std::uint8_t*, node_png_file, (const std::uint8_t* rows, int row_bytes, int width,
                                     int height, int* size), {
  const zlib = require("zlib");
  const crcTable = new Int32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c;
  }
  const crc = (bytes) => {
    let c = -1;
    for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ -1) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "latin1");
    Buffer.from(data).copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  const file = Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(HEAPU8.subarray(rows, rows + row_bytes * height))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  const at = _malloc(file.length);
  HEAPU8.set(file, at);
  HEAP32[size >> 2] = file.length;
  return at;
});
// clang-format on

namespace host {

std::vector<std::uint8_t> NodePngEncoder::encode_rgb(int width, int height,
                                                     std::span<const std::uint32_t> pixels) const {
  const int row_bytes = 1 + 3 * width;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(row_bytes) * height);
  std::uint8_t* out = rows.data();
  for (int y = 0; y < height; ++y) {
    *out++ = 0;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * width + x];
      *out++ = static_cast<std::uint8_t>(pixel >> 16);
      *out++ = static_cast<std::uint8_t>(pixel >> 8);
      *out++ = static_cast<std::uint8_t>(pixel);
    }
  }
  int size = 0;
  std::uint8_t* file = node_png_file(rows.data(), row_bytes, width, height, &size);
  std::vector<std::uint8_t> png(file, file + size);
  std::free(file);
  return png;
}

}  // namespace host

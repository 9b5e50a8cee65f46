#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// The parts of an 8-bit RGB PNG file that need no compressor, so that a front-end with only
// a zlib stream at hand (Node's zlib, the browser's CompressionStream) writes the same file.

// The image data before compression: each row of 0xRRGGBB pixels as R, G, B bytes, led by
// filter type 0 (none).
std::vector<std::uint8_t> png_rgb_rows(int width, int height,
                                       std::span<const std::uint32_t> pixels);

// A zlib stream that keeps the bytes uncompressed (stored blocks): what any PNG reader
// inflates, for when no compressor is there.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> bytes);

// The PNG file of width x height pixels whose compressed image data is zlib_stream.
std::vector<std::uint8_t> png_rgb_file(int width, int height,
                                       std::span<const std::uint8_t> zlib_stream);

}  // namespace host

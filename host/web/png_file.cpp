/*
 * Builds an 8-bit RGB PNG in memory, leaving compression to the caller. Pixels become raw rows,
 * the rows become a zlib stream, made by an outside compressor or by the stored-block writer here,
 * and the stream is then wrapped in the signature and chunks. The first and last steps must get
 * the same width and height, because the last writes them into the header without checking them
 * against the stream.
 */
#include "host/web/png_file.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace host {
namespace {

constexpr std::array<std::uint8_t, 8> png_signature = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::size_t stored_block_limit = 65535;  // a stored block's length is 16 bits

// The CRC-32 of the PNG chunks (polynomial 0xEDB88320, reflected), a table built once.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Keeps a as one plus the sum of the bytes and b as the sum of every value a takes. Bytes 1, 2
// give a = 2 then 4 and b = 2 then 6, so the result is 0x00060004; empty input gives 1.
std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t modulus = 65521;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the modulus.
  constexpr std::size_t run = 5552;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::size_t at = 0; at < bytes.size(); at += run) {
    const std::size_t end = std::min(bytes.size(), at + run);
    for (std::size_t i = at; i < end; ++i) {
      a += bytes[i];
      b += a;
    }
    a %= modulus;
    b %= modulus;
  }
  return b << 16 | a;
}

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers type and data, so typed_at is taken after
// the length is written.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type,
               std::span<const std::uint8_t> data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typed_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put_u32_be(out, crc32(std::span(out).subspan(typed_at)));
}

}  // namespace

std::vector<std::uint8_t> png_rgb_rows(int width, int height,
                                       std::span<const std::uint32_t> pixels) {
  std::vector<std::uint8_t> rows;
  // An empty result means bad dimensions or too few pixels, and NodePngEncoder stops on it;
  // surplus pixels are ignored.
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return rows;
  }
  rows.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    for (const std::uint32_t pixel : pixels.subspan(static_cast<std::size_t>(y) * width, width)) {
      rows.push_back(static_cast<std::uint8_t>(pixel >> 16));
      rows.push_back(static_cast<std::uint8_t>(pixel >> 8));
      rows.push_back(static_cast<std::uint8_t>(pixel));
    }
  }
  return rows;
}

std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> bytes) {
  // CMF 0x78: deflate with a 32 KB window; FLG 0x01 makes the header a multiple of 31.
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t at = 0;
  // Testing at the end gives empty input its one final block, which the stream needs. 70000 bytes
  // make a block of 65535 with flag 0, then one of 4465 with flag 1.
  do {
    const std::size_t length = std::min(stored_block_limit, bytes.size() - at);
    const bool last = at + length == bytes.size();
    out.push_back(last ? 1 : 0);  // BFINAL, and BTYPE 00: stored
    // The length goes low byte first, then its complement: 4465 (0x1171) is written 71 11 8E EE.
    // The closing Adler-32 is high byte first.
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length));
    out.push_back(static_cast<std::uint8_t>(~length >> 8));
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < bytes.size());
  put_u32_be(out, adler32(bytes));
  return out;
}

std::vector<std::uint8_t> png_rgb_file(int width, int height,
                                       std::span<const std::uint8_t> zlib_stream) {
  std::vector<std::uint8_t> header;
  put_u32_be(header, static_cast<std::uint32_t>(width));
  put_u32_be(header, static_cast<std::uint32_t>(height));
  // 8 bits per channel, colour type 2 (RGB), deflate, filtering method 0, no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});

  std::vector<std::uint8_t> file(png_signature.begin(), png_signature.end());
  // Each of the three chunks adds 12 bytes to its data: length, type and CRC.
  file.reserve(file.size() + 3 * 12 + header.size() + zlib_stream.size());
  put_chunk(file, "IHDR", header);
  put_chunk(file, "IDAT", zlib_stream);
  put_chunk(file, "IEND", {});
  return file;
}

}  // namespace host

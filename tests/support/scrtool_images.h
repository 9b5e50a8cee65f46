#pragma once
// What scrtool's end-to-end tests share: running the tool, and images made in the test.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fourplane_run.h"
#include "tools/scrtool/png_file.h"
#include "tools/scrtool/resample.h"

namespace fourplane_test {

std::string scrtool_binary();

// Runs scrtool in the work directory under timeout, so that a run that waits (on a FIFO,
// say) fails instead of hanging.
RunResult scrtool(const Workdir& dir, const std::vector<std::string>& args, int seconds = 20);

scrtool::RgbImage solid(int w, int h, std::array<std::uint8_t, 3> rgb);
void fill(scrtool::RgbImage& image, int x0, int y0, int x1, int y1,
          std::array<std::uint8_t, 3> rgb);
std::array<std::uint8_t, 3> hex(std::uint32_t rgb);

std::string png_of(const scrtool::RgbImage& image);

struct JpegOptions {
  int quality = 90;
  bool progressive = false;
  // Progressive, each AC coefficient of each component in a scan of its own: 190 scans.
  bool scan_per_coefficient = false;
  std::string app1;   // an APP1 segment's payload to write (EXIF), or none
  bool cmyk = false;  // the RGB samples written as inverted CMYK with black 0
};
std::string jpeg_bytes(const scrtool::RgbImage& image, const JpegOptions& options);
std::string jpeg_bytes(const scrtool::RgbImage& image, int quality);

// An 8-bit indexed PNG of these palette colours (0xRRGGBB) and indices, row by row; interlaced
// (Adam7) when asked.
std::string indexed_png(int w, int h, const std::vector<std::uint32_t>& palette,
                        const std::vector<std::uint8_t>& indices, bool interlaced = false);
// An 8-bit grey PNG of these values, row by row.
std::string grey_png(int w, int h, const std::vector<std::uint8_t>& values);
// An RGB PNG whose tRNS chunk marks one colour (0xRRGGBB) transparent.
std::string png_with_transparent_colour(const scrtool::RgbImage& image, std::uint32_t colour);
// An RGBA PNG: the image with this opacity for each pixel.
std::string rgba_png(const scrtool::RgbImage& image, const std::vector<std::uint8_t>& alpha);
// An RGB PNG written interlaced (Adam7).
std::string interlaced_png(const scrtool::RgbImage& image);

// What an indexed PNG holds, read by the tests' own reader.
struct IndexedPng {
  int width = 0, height = 0, bit_depth = 0, colour_type = -1;
  std::vector<std::uint32_t> palette;                      // 0xRRGGBB
  std::vector<std::uint8_t> indices;                       // one a pixel
  std::vector<std::pair<std::string, std::string>> texts;  // keyword, text
};
IndexedPng read_indexed_png(const std::string& bytes);

std::uint32_t crc32_of(const std::string& bytes);
std::string big_endian(std::uint32_t v);
// A PNG chunk: its length, type, data and checksum.
std::string png_chunk(const std::string& type, const std::string& data);

// The written picture as the editor shows it, in linear light. Decoded by the tests' own
// reader, so that a layout slip shared by scrtool's reader and writer still shows.
scrtool::LinearImage shown(const Workdir& dir, const std::string& name);

}  // namespace fourplane_test

// The PNG written around a zlib stream made elsewhere (the page's compressor, Node's zlib),
// and the uncompressed stream made where there is none: read back by libpng, which checks
// every chunk's CRC and the stream's Adler-32, each gives exactly the pixels it was given.
#include "host/web/png_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fourplane_run.h"
#include "tests/support/picture.h"

namespace host {
namespace {

std::vector<std::uint32_t> noisy_pixels(int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  std::uint32_t state = 7;
  // Runs of one colour, as a screen has them, between noise.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % 37 < 20) state = state * 69069u + 1u;
    pixels[i] = state >> 8;
  }
  return pixels;
}

std::vector<std::uint8_t> zlib_compressed(const std::vector<std::uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

TEST(PngFile, ReadsBackAsThePixelsGiven) {
  struct Case {
    const char* what;
    int width;
    int height;
    bool compressed;
  };
  // 28 pixels make rows of 85 bytes: 771 rows fill one stored block of 65,535 bytes exactly,
  // 1,542 rows two; 85 pixels make rows of 256 bytes, and 256 rows one byte past a block.
  const Case cases[] = {
      {"a screen through zlib", 640, 350, true},
      {"a screen stored", 640, 350, false},
      {"one pixel stored", 1, 1, false},
      {"one stored block exactly", 28, 771, false},
      {"two stored blocks exactly", 28, 1542, false},
      {"a block and one byte more", 85, 256, false},
  };
  fourplane_test::Workdir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint32_t> pixels = noisy_pixels(c.width, c.height);
    const std::vector<std::uint8_t> rows = png_rgb_rows(c.width, c.height, pixels);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.height) * (1 + 3 * c.width));
    const std::vector<std::uint8_t> stream =
        c.compressed ? zlib_compressed(rows) : zlib_stored(rows);
    // zlib itself insists on the stream's end and checks its Adler-32.
    std::vector<std::uint8_t> inflated(rows.size() + 1);
    uLongf inflated_size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &inflated_size, stream.data(),
                         static_cast<uLong>(stream.size())),
              Z_OK);
    inflated.resize(inflated_size);
    ASSERT_TRUE(inflated == rows);
    const std::vector<std::uint8_t> png = png_rgb_file(c.width, c.height, stream);
    const std::filesystem::path path = dir.root() / "out.png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    int width = 0;
    int height = 0;
    const std::vector<fourplane_test::Rgb> read = fourplane_test::read_png(path, width, height);
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const fourplane_test::Rgb expected{static_cast<std::uint8_t>(pixels[i] >> 16),
                                         static_cast<std::uint8_t>(pixels[i] >> 8),
                                         static_cast<std::uint8_t>(pixels[i])};
      ASSERT_EQ(read[i], expected) << "pixel " << i;
    }
  }
}

TEST(PngFile, TooFewPixelsGiveNoRows) {
  EXPECT_TRUE(png_rgb_rows(4, 4, std::vector<std::uint32_t>(15)).empty());
  EXPECT_TRUE(png_rgb_rows(0, 4, {}).empty());
}

}  // namespace
}  // namespace host

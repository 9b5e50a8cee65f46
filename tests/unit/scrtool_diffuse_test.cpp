// Error diffusion row by row: each row starts from the other end (serpentine), so that the
// dither's start-up run does not line up at one edge of a flat area as diagonal streaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tools/scrtool/diffuse.h"

namespace scrtool {
namespace {

constexpr int width = 24;
constexpr float grey = 0.3f;  // linear light: a mix of black and white, not a palette colour

// Black and white only: entry 1 is white, every other entry black.
Palette black_and_white() {
  Palette palette{};
  palette[1] = 63;
  return palette;
}

LinearImage rows_of(const std::vector<float>& levels) {
  LinearImage image{width, static_cast<int>(levels.size()), {}};
  for (const float level : levels) {
    image.pixels.insert(image.pixels.end(), width, Linear{level, level, level});
  }
  return image;
}

std::vector<std::uint8_t> row(const ScrPicture& picture, int y) {
  const auto start = picture.attributes.begin() + y * width;
  return {start, start + width};
}

TEST(ScrtoolDiffuse, EachRowStartsFromTheOtherEnd) {
  for (const Diffusion how : diffusions) {
    SCOPED_TRACE(how.by_lightness ? "by lightness" : "in linear light");
    // A grey row alone, and the same row under a black one, which leaves no error to pass on:
    // the second row is dithered alone too, from the right.
    const std::vector<std::uint8_t> first =
        row(diffuse(rows_of({grey}), black_and_white(), how), 0);
    ASSERT_NE(first, std::vector<std::uint8_t>(first.rbegin(), first.rend()))
        << "the fixture needs a row that reads differently from each end";
    const std::vector<std::uint8_t> second =
        row(diffuse(rows_of({0.f, grey}), black_and_white(), how), 1);
    EXPECT_EQ(second, std::vector<std::uint8_t>(first.rbegin(), first.rend()));
  }
}

}  // namespace
}  // namespace scrtool

// The colours error diffusion is aimed at: a colour that the palette can mix stays as it is,
// one beyond the palette goes to the nearest that it can mix, also when every palette colour
// lies in one plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tools/scrtool/mix_hull.h"

namespace {

using scrtool::Linear;

// The 8 corners of a box, each twice (a palette has 16 entries).
std::array<Linear, 16> box_corners(Linear lo, Linear hi) {
  std::array<Linear, 16> corners;
  for (int i = 0; i < 16; ++i) {
    corners[i] = {i & 1 ? hi.r : lo.r, i & 2 ? hi.g : lo.g, i & 4 ? hi.b : lo.b};
  }
  return corners;
}

TEST(ScrtoolMixHull, NearestMixOfEachColour) {
  const std::array<Linear, 16> box = box_corners({0, 0, 0}, {0.4f, 1, 1});
  const std::array<Linear, 16> flat = box_corners({0, 0, 0.2f}, {1, 1, 0.2f});
  struct Case {
    const char* name;
    const std::array<Linear, 16>& palette;
    Linear colour, nearest;
  };
  const Case cases[] = {
      {"inside stays", box, {0.3f, 0.6f, 0.2f}, {0.3f, 0.6f, 0.2f}},
      {"on a corner stays", box, {0.4f, 1, 1}, {0.4f, 1, 1}},
      {"beyond a side", box, {1, 0.5f, 0.5f}, {0.4f, 0.5f, 0.5f}},
      {"beyond an edge", box, {1, 0.5f, -0.5f}, {0.4f, 0.5f, 0}},
      {"beyond a corner", box, {1, 1.5f, -0.5f}, {0.4f, 1, 0}},
      {"off a flat palette", flat, {0.5f, 0.25f, 0.9f}, {0.5f, 0.25f, 0.2f}},
      {"off a flat palette's edge", flat, {1.5f, 0.25f, 0}, {1, 0.25f, 0.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Linear got = scrtool::MixHull(c.palette).nearest_mix(c.colour);
    EXPECT_NEAR(got.r, c.nearest.r, 1e-5);
    EXPECT_NEAR(got.g, c.nearest.g, 1e-5);
    EXPECT_NEAR(got.b, c.nearest.b, 1e-5);
  }
}

// A box's nearest point is each channel clamped to the box: the brute-force answer that the
// hull's short cut for colours well inside must agree with, swept finely enough across each
// channel to meet every place where one cell of the short cut ends and the next begins.
TEST(ScrtoolMixHull, NearestMixAgreesWithTheBoxAcrossEveryCellEdge) {
  constexpr int steps = 16384;
  for (int channel = 0; channel < 3; ++channel) {
    Linear hi = {1, 1, 1};
    auto at = [&](Linear& c) -> float& { return channel == 0 ? c.r : channel == 1 ? c.g : c.b; };
    at(hi) = 0.3f;
    const scrtool::MixHull hull(box_corners({0, 0, 0}, hi));
    int wrong = 0;
    float first_wrong = -1;
    for (int i = 0; i <= steps; ++i) {
      Linear colour = {0.5f, 0.5f, 0.5f};
      const float v = static_cast<float>(i) / steps;
      at(colour) = v;
      Linear expected = colour;
      at(expected) = std::min(v, 0.3f);
      const Linear got = hull.nearest_mix(colour);
      const bool same = std::abs(got.r - expected.r) < 1e-5f &&
                        std::abs(got.g - expected.g) < 1e-5f &&
                        std::abs(got.b - expected.b) < 1e-5f;
      if (!same && wrong++ == 0) first_wrong = v;
    }
    EXPECT_EQ(wrong, 0) << "channel " << channel << ", the first at " << first_wrong;
  }
}

}  // namespace

#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/scrtool/colour.h"

namespace scrtool {

// The display's colour grid: each channel takes one of four levels, 0x00, 0x55, 0xAA, 0xFF.
struct Grid {
  std::array<float, 4> level;  // in linear light
  Grid() {
    for (int n = 0; n < 4; ++n) level[n] = srgb_to_linear(static_cast<std::uint8_t>(0x55 * n));
  }
  // The display colour of these level numbers (0 to 3) of red, green and blue.
  static int colour(int r, int g, int b) {
    auto bits = [](int n, int high, int low) { return (n >> 1 & 1) << high | (n & 1) << low; };
    return bits(r, 2, 5) | bits(g, 1, 4) | bits(b, 0, 3);
  }
  // The level numbers of a display colour's red, green and blue.
  static std::array<int, 3> levels(int colour) {
    auto level = [colour](int high, int low) {
      return (colour >> high & 1) << 1 | (colour >> low & 1);
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
  }
  // The display colours one level up or down from this one in one channel.
  static std::vector<int> neighbours(int colour) {
    std::vector<int> out;
    const std::array<int, 3> at = levels(colour);
    for (int channel = 0; channel < 3; ++channel) {
      for (const int step : {-1, 1}) {
        std::array<int, 3> next = at;
        next[channel] += step;
        if (next[channel] >= 0 && next[channel] <= 3)
          out.push_back(Grid::colour(next[0], next[1], next[2]));
      }
    }
    return out;
  }
  // The lower level of the cell holding v, and how far up the cell v lies (0 to 1).
  std::pair<int, float> cell(float v) const {
    v = std::clamp(v, 0.f, 1.f);
    int n = v >= level[2] ? 2 : v >= level[1] ? 1 : 0;
    return {n, (v - level[n]) / (level[n + 1] - level[n])};
  }
};

}  // namespace scrtool

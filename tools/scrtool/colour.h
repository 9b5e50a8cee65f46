#pragma once
#include <array>
#include <cstdint>

namespace scrtool {

// A colour in linear light, each channel 0 to 1.
struct Linear {
  float r = 0, g = 0, b = 0;
};

struct Lab {
  float l = 0, a = 0, b = 0;
};

float srgb_to_linear(std::uint8_t value);
// srgb_to_linear of each of the 256 levels, for loops over a picture's samples (taken once
// there, it spares each sample a call).
const std::array<float, 256>& srgb_decode_table();
std::uint8_t linear_to_srgb(float value);
Lab to_lab(const Linear& colour);
Lab srgb_to_lab(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Squared distance in CIELAB (the square of CIE76's delta E).
inline float lab_distance2(const Lab& x, const Lab& y) {
  const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

// CIEDE2000 colour difference, with kL = kC = kH = 1.
double ciede2000(const Lab& x, const Lab& y);

// The 64 display colours as 8-bit sRGB and in CIELAB.
struct DisplayColours {
  std::array<std::array<std::uint8_t, 3>, 64> rgb;
  std::array<Lab, 64> lab;
  std::array<Linear, 64> linear;
};
const DisplayColours& display_colours();

}  // namespace scrtool

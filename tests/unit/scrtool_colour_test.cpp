// scrtool's colour maths against published figures: the sRGB transfer curve, CIELAB of the
// sRGB primaries, and the CIEDE2000 test pairs of Sharma, Wu and Dalal (2005), whose
// table was made to catch the usual slips (hue wrap-around, the mean hue, the G factor).
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tools/scrtool/colour.h"

namespace {

using scrtool::Lab;

TEST(ScrtoolColour, Ciede2000MatchesThePublishedTestPairs) {
  struct Pair {
    Lab x, y;
    double difference;
  };
  // Sharma, Wu, Dalal, "The CIEDE2000 color-difference formula: implementation notes,
  // supplementary test data, and mathematical observations", Table 1.
  const Pair pairs[] = {
      {{50.0000f, 2.6772f, -79.7751f}, {50.0000f, 0.0000f, -82.7485f}, 2.0425},
      {{50.0000f, 3.1571f, -77.2803f}, {50.0000f, 0.0000f, -82.7485f}, 2.8615},
      {{50.0000f, 2.8361f, -74.0200f}, {50.0000f, 0.0000f, -82.7485f}, 3.4412},
      {{50.0000f, -1.3802f, -84.2814f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
      {{50.0000f, -1.1848f, -84.8006f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
      {{50.0000f, -0.9009f, -85.5211f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
      {{50.0000f, 0.0000f, 0.0000f}, {50.0000f, -1.0000f, 2.0000f}, 2.3669},
      {{50.0000f, -1.0000f, 2.0000f}, {50.0000f, 0.0000f, 0.0000f}, 2.3669},
      {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0009f}, 7.1792},
      {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0010f}, 7.1792},
      {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0011f}, 7.2195},
      {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0012f}, 7.2195},
      {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0009f, -2.4900f}, 4.8045},
      {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0010f, -2.4900f}, 4.8045},
      {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0011f, -2.4900f}, 4.7461},
      {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 0.0000f, -2.5000f}, 4.3065},
      {{50.0000f, 2.5000f, 0.0000f}, {73.0000f, 25.0000f, -18.0000f}, 27.1492},
      {{50.0000f, 2.5000f, 0.0000f}, {61.0000f, -5.0000f, 29.0000f}, 22.8977},
      {{50.0000f, 2.5000f, 0.0000f}, {56.0000f, -27.0000f, -3.0000f}, 31.9030},
      {{50.0000f, 2.5000f, 0.0000f}, {58.0000f, 24.0000f, 15.0000f}, 19.4535},
      {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.1736f, 0.5854f}, 1.0000},
      {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.2972f, 0.0000f}, 1.0000},
      {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 1.8634f, 0.5757f}, 1.0000},
      {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.2592f, 0.3350f}, 1.0000},
      {{60.2574f, -34.0099f, 36.2677f}, {60.4626f, -34.1751f, 39.4387f}, 1.2644},
      {{63.0109f, -31.0961f, -5.8663f}, {62.8187f, -29.7946f, -4.0864f}, 1.2630},
      {{61.2901f, 3.7196f, -5.3901f}, {61.4292f, 2.2480f, -4.9620f}, 1.8731},
      {{35.0831f, -44.1164f, 3.7933f}, {35.0232f, -40.0716f, 1.5901f}, 1.8645},
      {{22.7233f, 20.0904f, -46.6940f}, {23.0331f, 14.9730f, -42.5619f}, 2.0373},
      {{36.4612f, 47.8580f, 18.3852f}, {36.2715f, 50.5065f, 21.2231f}, 1.4146},
      {{90.8027f, -2.0831f, 1.4410f}, {91.1528f, -1.6435f, 0.0447f}, 1.4441},
      {{90.9257f, -0.5406f, -0.9208f}, {88.6381f, -0.8985f, -0.7239f}, 1.5381},
      {{6.7747f, -0.2908f, -2.4247f}, {5.8714f, -0.0985f, -2.2286f}, 0.6377},
      {{2.0776f, 0.0795f, -1.1350f}, {0.9033f, -0.0636f, -0.5514f}, 0.9082},
  };
  static_assert(std::size(pairs) == 34);
  int number = 0;
  for (const Pair& p : pairs) {
    SCOPED_TRACE("pair " + std::to_string(++number));
    // The table gives 4 decimals; the inputs here are floats, good to about 1e-5 at 100.
    EXPECT_NEAR(scrtool::ciede2000(p.x, p.y), p.difference, 1e-4);
    EXPECT_NEAR(scrtool::ciede2000(p.y, p.x), p.difference, 1e-4);
  }
  EXPECT_EQ(scrtool::ciede2000(pairs[0].x, pairs[0].x), 0);
}

TEST(ScrtoolColour, SrgbCurveMatchesItsDefinition) {
  // IEC 61966-2-1: linear below 0.04045 (slope 1/12.92), then ((c + 0.055) / 1.055)^2.4.
  EXPECT_EQ(scrtool::srgb_to_linear(0), 0);
  EXPECT_FLOAT_EQ(scrtool::srgb_to_linear(255), 1);
  EXPECT_NEAR(scrtool::srgb_to_linear(10), 0.0030353, 1e-6);  // on the straight part
  EXPECT_NEAR(scrtool::srgb_to_linear(11), 0.0033465, 1e-6);  // just past the knee
  EXPECT_NEAR(scrtool::srgb_to_linear(0x55), 0.0908417, 1e-6);
  EXPECT_NEAR(scrtool::srgb_to_linear(128), 0.2158605, 1e-6);
  EXPECT_NEAR(scrtool::srgb_to_linear(0xAA), 0.4019778, 1e-6);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(scrtool::linear_to_srgb(scrtool::srgb_to_linear(static_cast<std::uint8_t>(v))), v);
  }
  EXPECT_EQ(scrtool::linear_to_srgb(0.5f), 188);
  EXPECT_EQ(scrtool::linear_to_srgb(-1), 0);
  EXPECT_EQ(scrtool::linear_to_srgb(2), 255);
}

TEST(ScrtoolColour, DecodeTableHoldsTheCurveForEveryLevel) {
  // The loops over a picture's samples index the table: each entry must be the curve's value
  // rounded to float, exactly, as srgb_to_linear gives it.
  const std::array<float, 256>& table = scrtool::srgb_decode_table();
  for (int v = 0; v < 256; ++v) {
    const double c = v / 255.0;
    const double curve = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    EXPECT_EQ(table[static_cast<std::size_t>(v)], static_cast<float>(curve)) << "level " << v;
    EXPECT_EQ(scrtool::srgb_to_linear(static_cast<std::uint8_t>(v)),
              table[static_cast<std::size_t>(v)])
        << "level " << v;
  }
}

TEST(ScrtoolColour, LabOfTheSrgbPrimariesAndWhite) {
  // CIELAB under D65 of the sRGB primaries, as widely published.
  struct Case {
    std::uint8_t r, g, b;
    Lab lab;
  };
  const Case cases[] = {
      {255, 255, 255, {100.0f, 0.0f, 0.0f}},
      {255, 0, 0, {53.2408f, 80.0925f, 67.2032f}},
      {0, 255, 0, {87.7347f, -86.1827f, 83.1793f}},
      {0, 0, 255, {32.2970f, 79.1875f, -107.8602f}},
      {0, 0, 0, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
    const Lab lab = scrtool::srgb_to_lab(c.r, c.g, c.b);
    EXPECT_NEAR(lab.l, c.lab.l, 0.01);
    EXPECT_NEAR(lab.a, c.lab.a, 0.02);
    EXPECT_NEAR(lab.b, c.lab.b, 0.02);
  }
  // Middle grey: L* 53.585 at sRGB 128, a* and b* zero.
  const Lab grey = scrtool::srgb_to_lab(128, 128, 128);
  EXPECT_NEAR(grey.l, 53.585, 0.01);
  EXPECT_NEAR(grey.a, 0, 0.01);
  EXPECT_NEAR(grey.b, 0, 0.01);
}

}  // namespace

// scrtool from-png with no options on pictures it was never tuned to, as small generated
// fixtures: a small saturated detail keeps its hue, white and black are there when the
// picture has them, no palette entry goes unused when the picture has colours for all 16,
// a 2-D gradient has no big flat islands of the wrong colour, and a flat area all but matched
// by a display colour stays clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/support/fourplane_run.h"
#include "tests/support/scrtool_images.h"
#include "tools/scrtool/colour.h"
#include "tools/scrtool/png_file.h"
#include "tools/scrtool/resample.h"

namespace fourplane_test {
namespace {

using scrtool::Linear;
using scrtool::RgbImage;
using Colour = std::array<std::uint8_t, 3>;

// Converts the image with no options; the picture written.
Picture converted(const RgbImage& image) {
  Workdir dir;
  std::string error;
  dir.write("in.png", scrtool::png_bytes(image, error));
  const RunResult run = run_binary("/usr/bin/timeout", dir,
                                   {"20", scrtool_binary(), "from-png", "in.png", "OUT.SCR"});
  EXPECT_EQ(run.status, 0) << run.standard_error;
  return Picture::from_scr(dir.read("OUT.SCR"));
}

// An 800 x 600 image (4:3, so the screen shows all of it) of colour(x, y).
template <typename Paint>
RgbImage painted(Paint colour) {
  RgbImage image{800, 600, {}};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Colour c = colour(x, y);
      image.rgb.insert(image.rgb.end(), c.begin(), c.end());
    }
  }
  return image;
}

std::uint8_t channel(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

Linear linear_of(const Rgb& c) {
  return {scrtool::srgb_to_linear(c.r), scrtool::srgb_to_linear(c.g), scrtool::srgb_to_linear(c.b)};
}

// The mean in linear light of what the screen shows within a rectangle.
Linear shown_mean(const Picture& picture, int x0, int y0, int x1, int y1) {
  Linear sum;
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Linear c = linear_of(display_colour(picture.palette[picture.at(x, y)]));
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
      ++n;
    }
  }
  return {sum.r / n, sum.g / n, sum.b / n};
}

std::array<long, 16> pixels_per_attribute(const Picture& picture) {
  std::array<long, 16> counts{};
  for (const std::uint8_t a : picture.pixels) ++counts[a];
  return counts;
}

bool shows_colour(const Picture& picture, int colour) {
  const auto counts = pixels_per_attribute(picture);
  for (int a = 0; a < 16; ++a) {
    if (picture.palette[a] == colour && counts[a] > 0) return true;
  }
  return false;
}

// The sRGB colour of hue h (0 to 6), full saturation, at lightness l (0 to 1).
Colour hue_lightness(double h, double l) {
  const double c = (1 - std::abs(2 * l - 1));
  const double x = c * (1 - std::abs(std::fmod(h, 2) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h) % 6) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  const double m = l - c / 2;
  return {channel(r + m), channel(g + m), channel(b + m)};
}

TEST(ScrtoolPalette, SmallSaturatedDetailsKeepTheirHue) {
  // Lamps of pixel art on a muted, varied background (greens and greys, as foliage): each
  // colour covers well under 1 % of the picture, yet each lamp seen as a whole keeps its
  // colour (within CIEDE2000 12 of it) instead of taking a neighbouring hue.
  const Colour lamps[] = {{0xFF, 0xAA, 0x55},
                          {0xE0, 0x20, 0x10},
                          {0x20, 0x40, 0xFF},
                          {0xFF, 0x40, 0xC0},
                          {0xF0, 0xE0, 0x20}};
  constexpr int lamp = 10, per_colour = 6;  // a lamp is 10 x 10 of the 800 x 600 image
  auto lamp_at = [&](int colour, int k) {
    return std::pair{60 + 120 * k, 50 + 110 * colour};  // its top-left corner
  };
  const RgbImage image = painted([&](int x, int y) -> Colour {
    for (int c = 0; c < 5; ++c) {
      for (int k = 0; k < per_colour; ++k) {
        const auto [lx, ly] = lamp_at(c, k);
        if (x >= lx && x < lx + lamp && y >= ly && y < ly + lamp) return lamps[c];
      }
    }
    const double t = x / 799.0, u = y / 599.0;
    return {channel(0.25 + 0.2 * u), channel(0.35 + 0.25 * t), channel(0.2 + 0.15 * t * u)};
  });
  const Picture picture = converted(image);
  for (int c = 0; c < 5; ++c) {
    SCOPED_TRACE("lamp colour " + std::to_string(c));
    Linear sum;
    for (int k = 0; k < per_colour; ++k) {
      // The lamp's screen pixels, less a pixel of margin where the resampling blends it.
      const auto [lx, ly] = lamp_at(c, k);
      const Linear m = shown_mean(picture, lx * 640 / 800 + 1, ly * 350 / 600 + 1,
                                  (lx + lamp) * 640 / 800 - 1, (ly + lamp) * 350 / 600 - 1);
      sum.r += m.r / per_colour;
      sum.g += m.g / per_colour;
      sum.b += m.b / per_colour;
    }
    const double difference = scrtool::ciede2000(
        scrtool::to_lab(sum), scrtool::srgb_to_lab(lamps[c][0], lamps[c][1], lamps[c][2]));
    std::printf("lamp %d: shown within CIEDE2000 %.1f\n", c, difference);
    EXPECT_LT(difference, 12);
  }
}

TEST(ScrtoolPalette, WhiteAndBlackWhereThePictureHasThem) {
  // A night sky with a few white stars (0.07 % of it), and a page of black lines of text on
  // off-white: the brightest and darkest colours cannot be mixed from others, so the
  // palette holds white and black where the picture has them, and the screen shows them.
  const RgbImage night = painted([](int x, int y) -> Colour {
    if (x % 61 < 3 && y % 47 < 3 && (x / 61 * 7 + y / 47 * 3) % 9 == 0) return {0xFF, 0xFF, 0xFF};
    const double u = y / 599.0;
    return {channel(0.02 + 0.03 * u), channel(0.03 + 0.06 * u), channel(0.10 + 0.20 * u)};
  });
  const RgbImage page = painted([](int x, int y) -> Colour {
    const bool line = y % 24 >= 10 && y % 24 < 13 && x > 60 && x < 740 && (x / 9) % 7 != 0;
    return line ? Colour{0, 0, 0} : Colour{0xF4, 0xF2, 0xEE};
  });
  // Specks of white and of black (about 0.06 % of it each) over a gradient of every hue at middle
  // lightness, which could use all 16 entries for itself.
  const RgbImage specks = painted([](int x, int y) -> Colour {
    const bool speck = x % 50 < 3 && y % 40 < 3 && (x / 50 + y / 40) % 4 == 0;
    if (speck) return (x / 50) % 2 ? Colour{0xFF, 0xFF, 0xFF} : Colour{0, 0, 0};
    return hue_lightness(6 * x / 800.0, 0.35 + 0.3 * y / 599.0);
  });
  struct Case {
    const char* name;
    const RgbImage& image;
    std::vector<int> colours;
  };
  const Case cases[] = {
      {"night sky", night, {63, 0}}, {"page", page, {63, 0}}, {"specks", specks, {63, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = converted(c.image);
    for (const int colour : c.colours) {
      EXPECT_TRUE(shows_colour(picture, colour)) << "colour " << colour;
    }
  }
}

TEST(ScrtoolPalette, FlatAreasAllButMatchedStayClean) {
  // A night sky a shade off black around a nebula, and a window's page a shade off white
  // around dark text and a coloured bar: each flat area shows the display colour it all but
  // matches, with no speckle of the next colour (which from close by is a scatter of dots).
  const RgbImage night = painted([](int x, int y) -> Colour {
    const double dx = (x - 400) / 160.0, dy = (y - 300) / 120.0, r2 = dx * dx + dy * dy;
    if (r2 >= 1) return {10, 12, 9};
    const double glow = 1 - r2;
    return {channel(0.04 + 0.7 * glow), channel(0.05 + 0.35 * glow * glow),
            channel(0.04 + 0.5 * glow * (1 - glow) + 0.2 * glow)};
  });
  const RgbImage page = painted([](int x, int y) -> Colour {
    if (y < 60) return {channel(0.2 + 0.3 * x / 799.0), channel(0.35), channel(0.65)};
    const bool text = y % 24 >= 10 && y % 24 < 13 && x > 60 && x < 540 && (x / 9) % 7 != 0;
    return text ? Colour{0x30, 0x30, 0x30} : Colour{0xF4, 0xF2, 0xEE};
  });
  struct Case {
    const char* name;
    const RgbImage& image;
    int colour;          // the display colour the flat area all but matches
    int x0, y0, x1, y1;  // screen pixels all of that flat area
  };
  const Case cases[] = {{"night", night, 0, 0, 0, 640, 60}, {"page", page, 63, 460, 60, 640, 350}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = converted(c.image);
    long others = 0;
    for (int y = c.y0; y < c.y1; ++y) {
      for (int x = c.x0; x < c.x1; ++x) others += picture.palette[picture.at(x, y)] != c.colour;
    }
    EXPECT_EQ(others, 0) << "pixels of another colour in the flat area";
  }
}

TEST(ScrtoolPalette, FlatAreasFurtherOffAreDrawnOnlyPartWay) {
  // A flat dark grey (lightness 8) further from black than a shade: drawn towards black only
  // part of the way, so that seen as a whole it keeps most of its lightness (snapped to black
  // it would have none), and the grain fades in rather than starting at an edge.
  const RgbImage night = painted([](int x, int y) -> Colour {
    const double dx = (x - 400) / 160.0, dy = (y - 300) / 120.0, r2 = dx * dx + dy * dy;
    if (r2 >= 1) return {24, 24, 24};
    const double glow = 1 - r2;
    return {channel(0.1 + 0.7 * glow), channel(0.1 + 0.35 * glow * glow),
            channel(0.1 + 0.5 * glow * (1 - glow) + 0.2 * glow)};
  });
  const Picture picture = converted(night);
  const float shown = scrtool::to_lab(shown_mean(picture, 0, 0, 640, 60)).l;
  EXPECT_GT(shown, 4.5);
  EXPECT_LT(shown, 9.5);
}

TEST(ScrtoolPalette, GentleGradientsThroughADisplayColourKeepTheirSlope) {
  // A grey ramp, gentle (lightness 27 to 45 across the screen), through the display's grey
  // #555555 (lightness 36): flat close by, yet not a flat area. Every column, seen as a
  // whole, keeps its lightness; a plateau of the grey it passes would be 4 off.
  const RgbImage ramp = painted([](int x, int) -> Colour {
    const auto v = static_cast<std::uint8_t>(0x40 + (0x6A - 0x40) * x / 799);
    return {v, v, v};
  });
  const Picture picture = converted(ramp);
  const scrtool::LinearImage wanted = scrtool::fit_to_screen(ramp, scrtool::Fit::crop);
  float worst = 0;
  for (int x = 8; x < width - 8; ++x) {
    float grey = 0;
    for (int y = 0; y < height; ++y) grey += wanted.at(x, y).g / height;
    const float want = scrtool::to_lab({grey, grey, grey}).l;
    const float shown = scrtool::to_lab(shown_mean(picture, x - 2, 0, x + 3, height)).l;
    worst = std::max(worst, std::abs(want - shown));
  }
  EXPECT_LT(worst, 1.5);
}

TEST(ScrtoolPalette, EveryEntryEarnsItsPixels) {
  // Pictures whose colours lie among more than 16 display colours (a stormy sky, a sunset
  // over the sea): none of the 16 entries is left unused. (A picture of fewer colours, a
  // pastel or a two-colour card, leaves entries that no mix of its colours could use.)
  struct Case {
    const char* name;
    RgbImage image;
  };
  const Case cases[] = {
      {"storm", painted([](int x, int y) -> Colour {
         const double u = y / 599.0, t = x / 799.0;
         const double cloud = 0.5 + 0.5 * std::sin(t * 9 + std::sin(u * 7) * 2) * std::cos(u * 5);
         return {channel(0.15 + 0.35 * cloud * u), channel(0.18 + 0.35 * cloud * u),
                 channel(0.25 + 0.35 * cloud)};
       })},
      {"sunset", painted([](int x, int y) -> Colour {
         const double u = y / 599.0, t = x / 799.0;
         if (u < 0.6)
           return {channel(1 - 0.7 * u), channel(0.8 - u + 0.2 * t), channel(0.3 + 0.5 * u)};
         const double wave = 0.5 + 0.5 * std::sin(x * 0.05 + y * 0.3);
         return {channel(0.1 + 0.3 * wave * t), channel(0.2 + 0.2 * wave),
                 channel(0.45 + 0.3 * (1 - u))};
       })},
      // Skin tones blended between four corners (light, tanned, dark, golden): a gradient
      // whose dithering first leaves many entries idle.
      {"skin", painted([](int x, int y) -> Colour {
         const double u = y / 599.0, t = x / 799.0;
         auto blend = [&](double a, double b, double c, double d) {
           return channel(((1 - t) * (1 - u) * a + t * (1 - u) * b + (1 - t) * u * c + t * u * d) /
                          255);
         };
         return {blend(0xf2, 0x8d, 0x3b, 0xe0), blend(0xc8, 0x55, 0x22, 0xac),
                 blend(0xa8, 0x24, 0x19, 0x69)};
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = converted(c.image);
    const auto counts = pixels_per_attribute(picture);
    for (int a = 0; a < 16; ++a) {
      EXPECT_GT(counts[a], 0) << "attribute " << a << " (colour " << int{picture.palette[a]} << ")";
    }
  }
}

// The largest island: an area of one attribute, 4-connected, that spreads to where the
// picture wanted a colour far from it (CIEDE2000 over 10): a flat patch where the picture
// is not flat. (Where the colour matches, a flat area is right.)
long largest_island(const Picture& picture, const scrtool::LinearImage& wanted) {
  std::vector<bool> seen(picture.pixels.size());
  std::vector<int> stack;
  long largest = 0;
  for (int start = 0; start < width * height; ++start) {
    if (seen[start]) continue;
    long area = 0;
    double worst = 0;
    const scrtool::Lab flat =
        scrtool::to_lab(linear_of(display_colour(picture.palette[picture.pixels[start]])));
    seen[start] = true;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      ++area;
      worst = std::max(worst, scrtool::ciede2000(flat, scrtool::to_lab(wanted.pixels[i])));
      const int x = i % width, y = i / width;
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& [nx, ny] : next) {
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const int j = ny * width + nx;
        if (!seen[j] && picture.pixels[j] == picture.pixels[i]) {
          seen[j] = true;
          stack.push_back(j);
        }
      }
    }
    if (worst > 10) largest = std::max(largest, area);
  }
  return largest;
}

// Where the screen is flat (a pixel and its eight neighbours of one attribute), how far its
// colour is from what the picture wants there (CIEDE2000), summed and taken per pixel of the
// screen: flat islands of the wrong colour, which the eye sees as blobs with hard edges. A
// dither has no such pixels, and a flat area of the right colour adds little.
double flat_error(const Picture& picture, const scrtool::LinearImage& wanted) {
  double sum = 0;
  for (int y = 1; y + 1 < height; ++y) {
    for (int x = 1; x + 1 < width; ++x) {
      bool flat = true;
      for (int dy = -1; dy <= 1 && flat; ++dy) {
        for (int dx = -1; dx <= 1 && flat; ++dx)
          flat = picture.at(x + dx, y + dy) == picture.at(x, y);
      }
      if (!flat) continue;
      const Linear shown = linear_of(display_colour(picture.palette[picture.at(x, y)]));
      sum += scrtool::ciede2000(scrtool::to_lab(shown), scrtool::to_lab(wanted.at(x, y)));
    }
  }
  return sum / (width * height);
}

// The colour at (x, y) of an 800 x 600 image between four corner colours, mixed in sRGB.
Colour between_corners(const std::array<Colour, 4>& corner, int x, int y) {
  const double t = x / 799.0, u = y / 599.0;
  Colour out;
  for (int k = 0; k < 3; ++k) {
    const double top = corner[0][k] * (1 - t) + corner[1][k] * t;
    const double bottom = corner[2][k] * (1 - t) + corner[3][k] * t;
    out[k] = channel((top * (1 - u) + bottom * u) / 255);
  }
  return out;
}

TEST(ScrtoolPalette, TwoDimensionalGradientHasNoBigFlatIslands) {
  // Every hue across, every lightness down: no colour can be shown flat over a wide area
  // (islands with hard edges where the dither sticks to one colour far from what the
  // picture wants): no such island covers more than 5.5 % of the screen.
  const RgbImage gradient =
      painted([](int x, int y) { return hue_lightness(6 * x / 800.0, 0.9 - 0.8 * y / 599.0); });
  const Picture picture = converted(gradient);
  const long largest =
      largest_island(picture, scrtool::fit_to_screen(gradient, scrtool::Fit::crop));
  std::printf("largest island: %ld pixels\n", largest);
  EXPECT_LT(largest, width * height / 18);
}

TEST(ScrtoolPalette, TwoDimensionalGradientsStayDitheredWhereTheyChange) {
  // Saturated gradients, most of whose colours lie outside what 16 colours can mix: the
  // screen is flat only where a palette colour is near what the picture wants.
  struct Case {
    const char* name;
    RgbImage image;
    double most;  // the flat error allowed, per pixel of the screen
  };
  const Case cases[] = {
      {"hue by lightness",
       painted([](int x, int y) { return hue_lightness(6 * x / 800.0, 0.9 - 0.8 * y / 599.0); }),
       0.25},
      {"four saturated corners", painted([](int x, int y) {
         return between_corners(
             {{{0xFF, 0x60, 0x00}, {0x80, 0x00, 0xFF}, {0x00, 0xA0, 0x40}, {0xFF, 0xF0, 0x80}}}, x,
             y);
       }),
       0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = converted(c.image);
    const double error = flat_error(picture, scrtool::fit_to_screen(c.image, scrtool::Fit::crop));
    std::printf("%s: flat error %.3f a pixel\n", c.name, error);
    EXPECT_LT(error, c.most);
  }
}

}  // namespace
}  // namespace fourplane_test

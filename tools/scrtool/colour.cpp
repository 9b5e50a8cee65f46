#include "tools/scrtool/colour.h"

#include <cmath>
#include <cstring>

#include "platform/palette.h"

namespace scrtool {
namespace {

const std::array<float, 256>& decode_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

// The cube root of t > 0: a first guess from the exponent bits, then Newton's steps, which
// come within 1e-12 in three (std::cbrt took a third of scrtool's run time).
double cube_root(double t) {
  std::uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  bits = bits / 3 + 0x2A9F7893782DA1CEull;  // divides the exponent by 3, roughly
  double y;
  std::memcpy(&y, &bits, sizeof y);
  for (int step = 0; step < 3; ++step) y = (2 * y + t / (y * y)) / 3;
  return y;
}

double lab_f(double t) {
  constexpr double delta = 6.0 / 29.0;
  return t > delta * delta * delta ? cube_root(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

constexpr double pi = 3.14159265358979323846;
double degrees(double radians) {
  return radians * 180.0 / pi;
}
double radians(double degrees) {
  return degrees * pi / 180.0;
}

// The conversion must give the same bytes wherever it is compiled, and the last bit of libm's
// arc tangent, sine, cosine and exponential differs between C libraries: these take only
// + - * / and sqrt, which IEEE arithmetic makes exact everywhere, and are good to about 1e-15.

// The arc tangent of t, |t| <= 1: halving the angle twice brings t within 0.2, where the
// series has converged by its thirteenth term.
double arc_tangent(double t) {
  double scale = 1;
  for (int halving = 0; halving < 2; ++halving) {
    t = t / (1 + std::sqrt(1 + t * t));
    scale *= 2;
  }
  const double t2 = t * t;
  double term = t, sum = 0;
  for (int k = 0; k < 13; ++k) {
    sum += term / (2 * k + 1);
    term *= -t2;
  }
  return scale * sum;
}

// The angle of (x, y) in degrees, -180 to 180, as atan2 gives it.
double angle_degrees(double y, double x) {
  const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
  double r = ay <= ax ? arc_tangent(ay / ax) : pi / 2 - arc_tangent(ax / ay);
  if (x < 0) r = pi - r;
  if (y < 0) r = -r;
  return degrees(r);
}

// Cosine and sine of an angle in degrees (of at most a few turns), by their series once the
// angle is brought within half a turn.
double within_half_turn(double degrees) {
  while (degrees > 180) degrees -= 360;
  while (degrees < -180) degrees += 360;
  return radians(degrees);
}
double cosine_degrees(double angle) {
  const double x = within_half_turn(angle), x2 = x * x;
  double term = 1, sum = 0;
  for (int k = 1; k <= 16; ++k) {
    sum += term;
    term *= -x2 / ((2 * k - 1) * (2 * k));
  }
  return sum;
}
double sine_degrees(double angle) {
  const double x = within_half_turn(angle), x2 = x * x;
  double term = x, sum = 0;
  for (int k = 1; k <= 16; ++k) {
    sum += term;
    term *= -x2 / ((2 * k) * (2 * k + 1));
  }
  return sum;
}

// e^x for x <= 0 (of no more than a few hundred): halved until within 1/2, the series, then
// squared back.
double exponential(double x) {
  int halvings = 0;
  while (x < -0.5) {
    x /= 2;
    ++halvings;
  }
  double term = 1, sum = 0;
  for (int k = 1; k <= 20; ++k) {
    sum += term;
    term *= x / k;
  }
  for (int k = 0; k < halvings; ++k) sum *= sum;
  return sum;
}

}  // namespace

float srgb_to_linear(std::uint8_t value) {
  return decode_table()[value];
}

std::uint8_t linear_to_srgb(float value) {
  const double c = value <= 0 ? 0 : value >= 1 ? 1 : value;
  const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(s * 255));
}

Lab to_lab(const Linear& c) {
  // sRGB primaries, D65 white.
  const double x = 0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b;
  const double y = 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
  const double z = 0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b;
  const double fx = lab_f(x / 0.95047), fy = lab_f(y), fz = lab_f(z / 1.08883);
  return {static_cast<float>(116 * fy - 16), static_cast<float>(500 * (fx - fy)),
          static_cast<float>(200 * (fy - fz))};
}

Lab srgb_to_lab(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return to_lab({srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b)});
}

double ciede2000(const Lab& x, const Lab& y) {
  const double l1 = x.l, a1 = x.a, b1 = x.b, l2 = y.l, a2 = y.a, b2 = y.b;
  const double c1 = std::sqrt(a1 * a1 + b1 * b1), c2 = std::sqrt(a2 * a2 + b2 * b2);
  const double c_mean = (c1 + c2) / 2;
  constexpr double twenty_five_7 = 6103515625.0;  // 25^7
  auto pow7 = [](double v) {
    const double v2 = v * v;
    return v2 * v2 * v2 * v;
  };
  const double c7 = pow7(c_mean);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + twenty_five_7)));
  const double a1p = (1 + g) * a1, a2p = (1 + g) * a2;
  const double c1p = std::sqrt(a1p * a1p + b1 * b1), c2p = std::sqrt(a2p * a2p + b2 * b2);
  auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = angle_degrees(b, a);
    return h < 0 ? h + 360 : h;
  };
  const double h1p = hue(b1, a1p), h2p = hue(b2, a2p);
  const double dlp = l2 - l1, dcp = c2p - c1p;
  double dhp = 0;
  if (c1p * c2p != 0) {
    dhp = h2p - h1p;
    if (dhp > 180) dhp -= 360;
    if (dhp < -180) dhp += 360;
  }
  const double dHp = 2 * std::sqrt(c1p * c2p) * sine_degrees(dhp / 2);
  const double lp_mean = (l1 + l2) / 2, cp_mean = (c1p + c2p) / 2;
  double hp_mean = h1p + h2p;
  if (c1p * c2p != 0) {
    // Hues exactly opposite (a difference of 180, as in the published test pairs) take the
    // plain mean; rounding in atan2 must not tip such a pair the other way.
    if (std::abs(h1p - h2p) <= 180 + 1e-9) {
      hp_mean /= 2;
    } else {
      hp_mean = (h1p + h2p < 360) ? (h1p + h2p + 360) / 2 : (h1p + h2p - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * cosine_degrees(hp_mean - 30) + 0.24 * cosine_degrees(2 * hp_mean) +
                   0.32 * cosine_degrees(3 * hp_mean + 6) - 0.20 * cosine_degrees(4 * hp_mean - 63);
  const double d_theta = 30 * exponential(-((hp_mean - 275) / 25) * ((hp_mean - 275) / 25));
  const double cp7 = pow7(cp_mean);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + twenty_five_7));
  const double l50 = (lp_mean - 50) * (lp_mean - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cp_mean;
  const double sh = 1 + 0.015 * cp_mean * t;
  const double rt = -sine_degrees(2 * d_theta) * rc;
  const double tl = dlp / sl, tc = dcp / sc, th = dHp / sh;
  return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

const DisplayColours& display_colours() {
  static const DisplayColours colours = [] {
    DisplayColours d;
    for (int v = 0; v < 64; ++v) {
      const std::uint32_t rgb = platform::display_colour_rgb(static_cast<std::uint8_t>(v));
      d.rgb[v] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                  static_cast<std::uint8_t>(rgb)};
      d.linear[v] = {srgb_to_linear(d.rgb[v][0]), srgb_to_linear(d.rgb[v][1]),
                     srgb_to_linear(d.rgb[v][2])};
      d.lab[v] = to_lab(d.linear[v]);
    }
    return d;
  }();
  return colours;
}

}  // namespace scrtool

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

// The first n terms of a power series in x with these coefficients, by Horner's rule (the
// coefficients worked out when compiling, so that no division is left).
template <std::size_t n>
double series(const std::array<double, n>& coefficients, double x) {
  double sum = 0;
  for (std::size_t k = n; k-- > 0;) sum = sum * x + coefficients[k];
  return sum;
}

template <std::size_t n, typename Coefficient>
constexpr std::array<double, n> coefficients(Coefficient coefficient) {
  std::array<double, n> c{};
  for (std::size_t k = 0; k < n; ++k) c[k] = coefficient(static_cast<int>(k));
  return c;
}

// arctan t / t as a series in t^2, and cos x and sin x / x as series in x^2.
constexpr auto arc_tangent_terms =
    coefficients<13>([](int k) { return (k % 2 ? -1.0 : 1.0) / (2 * k + 1); });
constexpr auto cosine_terms = coefficients<16>([](int k) {
  double c = 1;
  for (int j = 1; j <= 2 * k; ++j) c /= -j;
  return k % 2 ? -c : c;
});
constexpr auto sine_terms = coefficients<16>([](int k) {
  double c = 1;
  for (int j = 2; j <= 2 * k + 1; ++j) c /= -j;
  return k % 2 ? -c : c;
});
// e^x as a series in x.
constexpr auto exponential_terms = coefficients<20>([](int k) {
  double c = 1;
  for (int j = 2; j <= k; ++j) c /= j;
  return c;
});

// The arc tangent of t, |t| <= 1: halving the angle twice brings t within 0.2, where the
// series has converged by its thirteenth term.
double arc_tangent(double t) {
  for (int halving = 0; halving < 2; ++halving) t = t / (1 + std::sqrt(1 + t * t));
  return 4 * t * series(arc_tangent_terms, t * t);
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
  const double x = within_half_turn(angle);
  return series(cosine_terms, x * x);
}
double sine_degrees(double angle) {
  const double x = within_half_turn(angle);
  return x * series(sine_terms, x * x);
}

// e^x for x <= 0 (of no more than a few hundred): halved until within 1/2, the series, then
// squared back.
double exponential(double x) {
  int halvings = 0;
  while (x < -0.5) {
    x /= 2;
    ++halvings;
  }
  double sum = series(exponential_terms, x);
  for (int k = 0; k < halvings; ++k) sum *= sum;
  return sum;
}

}  // namespace

const std::array<float, 256>& srgb_decode_table() {
  return decode_table();
}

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

namespace {

constexpr double twenty_five_7 = 6103515625.0;  // 25^7

double pow7(double v) {
  const double v2 = v * v;
  return v2 * v2 * v2 * v;
}

// A colour's a and b with the a axis stretched as CIEDE2000 stretches it near grey.
struct Chroma {
  double a, b, c;  // c the length of (a, b)
};

// The terms of CIEDE2000 that depend on the mean hue, from its cosine and sine: the hue
// weight T and the rotation of the blue region's hue-chroma ellipse, in degrees.
struct HueTerms {
  double t, theta;
};

// mean_degrees matters only from 115 degrees on.
HueTerms hue_terms(double cosine, double sine, double mean_degrees) {
  // cos(h - 30), cos 2h, cos(3h + 6), cos(4h - 63) from cos h and sin h by the angle formulas.
  constexpr double cos30 = 0.86602540378443865, sin30 = 0.5;
  constexpr double cos6 = 0.99452189536827333, sin6 = 0.10452846326765347;
  constexpr double cos63 = 0.45399049973954675, sin63 = 0.89100652418836787;
  const double cos2 = 2 * cosine * cosine - 1, sin2 = 2 * sine * cosine;
  const double cos3 = cosine * (4 * cosine * cosine - 3), sin3 = sine * (3 - 4 * sine * sine);
  const double cos4 = 2 * cos2 * cos2 - 1, sin4 = 2 * sin2 * cos2;
  const double t = 1 - 0.17 * (cosine * cos30 + sine * sin30) + 0.24 * cos2 +
                   0.32 * (cos3 * cos6 - sin3 * sin6) - 0.20 * (cos4 * cos63 + sin4 * sin63);
  const double x = (mean_degrees - 275) / 25;
  // Beyond this the rotation is below 1e-15 of a degree.
  const double theta = x * x > 40 ? 0 : 30 * exponential(-x * x);
  return {t, theta};
}

// The mean hue as CIEDE2000 takes it (the middle of the shorter arc between the two hues;
// the other hue alone where one colour has none) and its terms; or nothing when the hues are
// so near opposite that the shorter arc is a matter of rounding, which the angles settle.
bool hue_terms_by_vectors(const Chroma& x, const Chroma& y, HueTerms& terms) {
  double u = 0, v = 0;
  if (x.c != 0) u += x.a / x.c, v += x.b / x.c;
  if (y.c != 0) u += y.a / y.c, v += y.b / y.c;
  const double length2 = u * u + v * v;
  if (x.c != 0 && y.c != 0 && length2 < 1e-6) return false;
  if (length2 == 0) {
    terms = hue_terms(1, 0, 0);
    return true;
  }
  const double length = std::sqrt(length2);
  // Hues up to 115 degrees are too far from the blue region to rotate it: no angle needed.
  constexpr double cos115 = -0.42261826174069944;
  double mean = 0;
  if (v < 0 || u < cos115 * length) {
    mean = angle_degrees(v, u);
    if (mean < 0) mean += 360;
  }
  terms = hue_terms(u / length, v / length, mean);
  return true;
}

HueTerms hue_terms_by_angles(const Chroma& x, const Chroma& y) {
  auto hue = [](const Chroma& c) {
    const double h = angle_degrees(c.b, c.a);
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(x), h2 = hue(y);
  // Hues exactly opposite (a difference of 180, as in the published test pairs) take the
  // plain mean; rounding in the angles must not tip such a pair the other way.
  double mean = h1 + h2;
  if (std::abs(h1 - h2) <= 180 + 1e-9) {
    mean /= 2;
  } else {
    mean = mean < 360 ? (mean + 360) / 2 : (mean - 360) / 2;
  }
  return hue_terms(cosine_degrees(mean), sine_degrees(mean), mean);
}

}  // namespace

double ciede2000(const Lab& x, const Lab& y) {
  const double c_mean = (std::sqrt(x.a * x.a + x.b * x.b) + std::sqrt(y.a * y.a + y.b * y.b)) / 2;
  const double c7 = pow7(c_mean);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + twenty_five_7)));
  auto stretched = [g](const Lab& lab) {
    const double a = (1 + g) * lab.a, b = lab.b;
    return Chroma{a, b, std::sqrt(a * a + b * b)};
  };
  const Chroma cx = stretched(x), cy = stretched(y);
  const double dlp = static_cast<double>(y.l) - x.l, dcp = cy.c - cx.c;
  // The hue difference 2 sqrt(C1 C2) sin(dh / 2) is sqrt(C1 C2) times the distance between
  // the two hues' unit vectors, signed as the turn from the first to the second.
  double dhp = 0;
  if (cx.c * cy.c != 0) {
    const double du = cx.a / cx.c - cy.a / cy.c, dv = cx.b / cx.c - cy.b / cy.c;
    dhp = std::sqrt(cx.c * cy.c * (du * du + dv * dv));
    const double turn = cx.a * cy.b - cx.b * cy.a;
    if (turn < 0 || (turn == 0 && angle_degrees(cy.b, cy.a) < angle_degrees(cx.b, cx.a))) {
      dhp = -dhp;
    }
  }
  HueTerms terms;
  if (!hue_terms_by_vectors(cx, cy, terms)) terms = hue_terms_by_angles(cx, cy);
  const double lp_mean = (static_cast<double>(x.l) + y.l) / 2, cp_mean = (cx.c + cy.c) / 2;
  const double cp7 = pow7(cp_mean);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + twenty_five_7));
  const double l50 = (lp_mean - 50) * (lp_mean - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cp_mean;
  const double sh = 1 + 0.015 * cp_mean * terms.t;
  const double rt = terms.theta == 0 ? 0 : -sine_degrees(2 * terms.theta) * rc;
  const double tl = dlp / sl, tc = dcp / sc, th = dhp / sh;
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

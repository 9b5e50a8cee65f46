/*
 * Models how a picture looks from two viewing distances and measures how far two such views
 * differ. seen_image takes linear RGB through XYZ into three opponent channels, blurs them by the
 * viewing distance, and returns through XYZ to Lab. The two measures work on those stored results,
 * so the costly blurring is done once per image however often it is compared. Both images in a
 * comparison must have the same dimensions, because the loops take their length from the wanted
 * one and index the other with it.
 */
#include "bench/perceptual.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace bench {
namespace {

using scrtool::LinearImage;

// A screen pixel's height over its width on the 4:3 monitor.
constexpr double pixel_aspect = 640.0 / 350.0 * 3.0 / 4.0;

// Samples lie row by row, and at does no bounds check, so the filters clamp coordinates before
// calling it.
struct Plane {
  int width = 0, height = 0;
  std::vector<double> values;
  double& at(int x, int y) { return values[static_cast<std::size_t>(y) * width + x]; }
  double at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

// One pass along rows (dx = 1) or columns (dx = 0) with a kernel of odd length, edges
// repeated.
Plane convolve(const Plane& in, const std::vector<double>& kernel, bool along_rows) {
  Plane out{in.width, in.height, std::vector<double>(in.values.size())};
  const int r = static_cast<int>(kernel.size() / 2);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      double sum = 0;
      for (int k = -r; k <= r; ++k) {
        const int xx = along_rows ? std::clamp(x + k, 0, in.width - 1) : x;
        const int yy = along_rows ? y : std::clamp(y + k, 0, in.height - 1);
        // The kernel's centre is at index r, so offsets -r to r map to 0 to 2r.
        sum += kernel[static_cast<std::size_t>(k + r)] * in.at(xx, yy);
      }
      out.at(x, y) = sum;
    }
  }
  return out;
}

// A running box mean along rows or columns, edges repeated: the wide kernels in linear time.
Plane box(const Plane& in, int width, bool along_rows) {
  Plane out{in.width, in.height, std::vector<double>(in.values.size())};
  // The mean covers 2r + 1 samples, so width should be odd; an even 10 would act as 11.
  const int r = width / 2;
  const int lines = along_rows ? in.height : in.width;
  const int length = along_rows ? in.width : in.height;
  for (int line = 0; line < lines; ++line) {
    auto value = [&](int i) {
      i = std::clamp(i, 0, length - 1);
      return along_rows ? in.at(i, line) : in.at(line, i);
    };
    double sum = 0;
    // The first window is centred on sample 0, and the positions before it repeat the edge.
    for (int i = -r; i <= r; ++i) sum += value(i);
    for (int i = 0; i < length; ++i) {
      (along_rows ? out.at(i, line) : out.at(line, i)) = sum / (2 * r + 1);
      // Slides the window one step. With r = 1, moving from 0 to 1 adds sample 2 and drops
      // position -1, the same clamped value that the first sum took in.
      sum += value(i + r + 1) - value(i - r);
    }
  }
  return out;
}

Plane gaussian_1d(const Plane& in, double sigma, bool along_rows) {
  // A box of width w has variance (w * w - 1) / 12, so three passes reach sigma squared at w =
  // sqrt(4 * sigma * sigma + 1). The result is rounded to an odd width: sigma 5 gives 10.05 and so
  // 11. The cost per sample stays the same however wide the blur.
  if (sigma > 4) {
    // Three box passes have the variance of the Gaussian.
    const int width =
        2 * static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)) + 1;
    return box(box(box(in, width, along_rows), width, along_rows), width, along_rows);
  }
  // The kernel reaches three sigmas to either side, and at least one sample: sigma 1.5 gives r = 5
  // and 11 weights.
  const int r = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<double> kernel(static_cast<std::size_t>(2 * r + 1));
  double total = 0;
  for (int k = -r; k <= r; ++k) {
    total += kernel[static_cast<std::size_t>(k + r)] = std::exp(-0.5 * k * k / (sigma * sigma));
  }
  // Dividing by the total makes up for the cut-off tails, so a flat area keeps its value.
  for (double& k : kernel) k /= total;
  return convolve(in, kernel, along_rows);
}

// A Gaussian of this spread in screen pixels across (less down, the pixels being taller).
Plane gaussian(const Plane& in, double sigma_across) {
  // The Gaussian is separable, so two one-dimensional passes do the work of a square kernel. A
  // spread of 1.5 across becomes about 1.09 down, as a pixel is about 1.37 times as tall as it is
  // wide.
  return gaussian_1d(gaussian_1d(in, sigma_across, true), sigma_across / pixel_aspect, false);
}

// The sum of Gaussians that models one opponent channel: each a weight and a spread in
// degrees (the spread s of exp(-r^2 / s^2)).
struct Component {
  double weight, spread;
};
using Channel = std::vector<Component>;
// The weights in a row sum to 1, so a flat area passes through unchanged. The negative luminance
// weight subtracts a wide surround, which strengthens local contrast.
const std::array<Channel, 3> channels = {{
    {{1.00327, 0.0500}, {0.114416, 0.2250}, {-0.117686, 7.0000}},  // luminance
    {{0.616725, 0.0685}, {0.383275, 0.8260}},                      // red-green
    {{0.567885, 0.0920}, {0.432115, 0.6451}},                      // blue-yellow
}};

Plane filtered(const Plane& in, const Channel& channel, Viewing viewing) {
  Plane out{in.width, in.height, std::vector<double>(in.values.size())};
  for (const Component& c : channel) {
    // exp(-r^2 / s^2) is a Gaussian with sigma = s / sqrt(2); pixels_per_degree turns degrees into
    // pixels. At 40 pixels per degree, a spread of 0.05 gives a sigma of about 1.41.
    const Plane blurred = gaussian(in, c.spread * viewing.pixels_per_degree / std::sqrt(2.0));
    for (std::size_t i = 0; i < out.values.size(); ++i)
      out.values[i] += c.weight * blurred.values[i];
  }
  return out;
}

using Matrix = std::array<std::array<double, 3>, 3>;
constexpr Matrix rgb_to_xyz = {{{0.4124564, 0.3575761, 0.1804375},
                                {0.2126729, 0.7151522, 0.0721750},
                                {0.0193339, 0.1191920, 0.9503041}}};
// The rows must stay in the order of channels, since seen_xyz pairs them by index.
constexpr Matrix xyz_to_opponent = {
    {{0.279, 0.72, -0.107}, {-0.449, 0.29, -0.077}, {0.086, -0.59, 0.501}}};

// Inverts by cofactors. The wrapped indices give the cofactor signs without a separate sign table,
// and taking rows from j and columns from i does the transposing. The determinant must not be
// zero.
Matrix inverse(const Matrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix inv;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      inv[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  }
  return inv;
}

// The image's XYZ as seen at that distance.
std::array<Plane, 3> seen_xyz(const LinearImage& image, Viewing viewing) {
  std::array<Plane, 3> opponent;
  for (Plane& p : opponent)
    p = {image.width, image.height, std::vector<double>(image.pixels.size())};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const scrtool::Linear& c = image.pixels[i];
    const double rgb[3] = {c.r, c.g, c.b};
    double xyz[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 3; ++j) xyz[k] += rgb_to_xyz[k][j] * rgb[j];
    }
    for (int k = 0; k < 3; ++k) {
      opponent[k].values[i] = xyz_to_opponent[k][0] * xyz[0] + xyz_to_opponent[k][1] * xyz[1] +
                              xyz_to_opponent[k][2] * xyz[2];
    }
  }
  // Blurring has to happen between the two conversions, because the channels have different
  // spreads.
  for (int k = 0; k < 3; ++k) opponent[k] = filtered(opponent[k], channels[k], viewing);
  static const Matrix back = inverse(xyz_to_opponent);
  // The copy only provides planes of the right size; the loop below overwrites their values.
  std::array<Plane, 3> xyz = opponent;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      xyz[k].values[i] = back[k][0] * opponent[0].values[i] + back[k][1] * opponent[1].values[i] +
                         back[k][2] * opponent[2].values[i];
    }
  }
  return xyz;
}

// The cube root gives way to a straight line at or below (6/29)^3, about 0.00886, where both
// branches give 6/29. The line also takes the negative values that filtering can produce.
double lab_f(double t) {
  constexpr double delta = 6.0 / 29.0;
  return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

// D65 white, the XYZ of linear (1, 1, 1).
Lab lab_of(double x, double y, double z) {
  const double fx = lab_f(x / 0.9505041), fy = lab_f(y / 1.0000001), fz = lab_f(z / 1.0888300);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

std::vector<Lab> seen_lab(const LinearImage& image, Viewing viewing) {
  const auto xyz = seen_xyz(image, viewing);
  std::vector<Lab> out(image.pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = lab_of(xyz[0].values[i], xyz[1].values[i], xyz[2].values[i]);
  }
  return out;
}

Plane lightness(const std::vector<Lab>& lab, int width, int height) {
  Plane l{width, height, std::vector<double>(lab.size())};
  for (std::size_t i = 0; i < lab.size(); ++i) l.values[i] = lab[i].l;
  return l;
}

}  // namespace

SeenImage seen_image(const LinearImage& image) {
  return {seen_lab(image, near_view), seen_lab(image, far_view)};
}

double spatial_lab_error(const SeenImage& wanted, const SeenImage& shown, Viewing viewing) {
  // The spread alone picks the stored view: any value other than near_view's selects the far one.
  const bool near = viewing.pixels_per_degree == near_view.pixels_per_degree;
  const std::vector<Lab>& w = near ? wanted.near : wanted.far;
  const std::vector<Lab>& s = near ? shown.near : shown.far;
  double total = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const Lab& a = w[i];
    const Lab& b = s[i];
    // The straight-line distance in Lab: differences of 3, 4 and 0 count as 5. The result is the
    // mean over the pixels, so there must be at least one.
    total += std::sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) +
                       (a.b - b.b) * (a.b - b.b));
  }
  return total / static_cast<double>(w.size());
}

double lightness_ssim_from_afar(const SeenImage& wanted, const SeenImage& shown, int width,
                                int height) {
  // width * height must equal the number of stored Lab values, which carry no dimensions of their
  // own.
  const Plane x = lightness(wanted.far, width, height), y = lightness(shown.far, width, height);
  Plane xx = x, yy = y, xy = x;
  // Squares and products are formed before blurring, so that local variances and covariance can be
  // derived from the blurred planes.
  for (std::size_t i = 0; i < x.values.size(); ++i) {
    xx.values[i] = x.values[i] * x.values[i];
    yy.values[i] = y.values[i] * y.values[i];
    xy.values[i] = x.values[i] * y.values[i];
  }
  // The usual 1.5-pixel Gaussian window, and constants for a range of 100.
  constexpr double window = 1.5, c1 = 1.0, c2 = 9.0;
  const Plane mx = gaussian(x, window), my = gaussian(y, window), mxx = gaussian(xx, window),
              myy = gaussian(yy, window), mxy = gaussian(xy, window);
  double total = 0;
  for (std::size_t i = 0; i < x.values.size(); ++i) {
    const double ux = mx.values[i], uy = my.values[i];
    // Variance is the mean of the squares less the square of the mean; covariance follows the same
    // pattern.
    const double vx = mxx.values[i] - ux * ux, vy = myy.values[i] - uy * uy,
                 cov = mxy.values[i] - ux * uy;
    // Equal images score 1 at a pixel, as the numerator then matches the denominator. c1 and c2
    // keep the quotient steady where the means or variances are near zero.
    total += (2 * ux * uy + c1) * (2 * cov + c2) / ((ux * ux + uy * uy + c1) * (vx + vy + c2));
  }
  return total / static_cast<double>(x.values.size());
}

}  // namespace bench

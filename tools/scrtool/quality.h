#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

#include "tools/scrtool/picture_file.h"
#include "tools/scrtool/resample.h"

namespace scrtool {

// The picture as the editor shows it, in linear light.
LinearImage shown_screen(const ScrPicture& picture);

// The mean in linear light of the 3 x 3 pixels around (x, y) of a w x h image (fewer at the
// edges), colour(i) giving the pixel at index i.
template <typename Colour>
Linear mean_around(int w, int h, int x, int y, Colour colour) {
  Linear sum;
  int n = 0;
  for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
    for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
      const Linear& c = colour(static_cast<std::size_t>(yy) * w + xx);
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
      ++n;
    }
  }
  return {sum.r / n, sum.g / n, sum.b / n};
}

// Each pixel the mean of the 3 x 3 pixels around it in linear light (fewer at the edges):
// what the eye sees of a dithered picture from a little way off.
LinearImage seen_from_afar(const LinearImage& image);

// The mean CIEDE2000 difference between two images of one size, pixel by pixel.
double mean_ciede2000(const LinearImage& wanted, const LinearImage& shown);

// The error as seen from a little way off: both averaged over 3 x 3 pixels, then compared.
inline double seen_error(const LinearImage& wanted, const LinearImage& shown) {
  return mean_ciede2000(seen_from_afar(wanted), seen_from_afar(shown));
}

// The error as seen from a little way off, quick enough to rank many palettes and ways of
// dithering: at every third pixel each way, the CIEDE2000 difference of the 3 x 3 means in
// linear light, plus twice the plain CIELAB distance of the 7 x 7 means (a shift of colour
// over an area, which noise may hide close up, and which from afar shows at its full chroma).
// The wanted image's means are worked out once.
class SampledSeenError {
 public:
  explicit SampledSeenError(const LinearImage& wanted);
  // The error of a picture of the wanted image's size (its first width x height attributes).
  double operator()(const ScrPicture& shown) const;

 private:
  int width_, height_;
  std::vector<Lab> near_, far_;
};

}  // namespace scrtool

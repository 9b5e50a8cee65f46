#include "tools/scrtool/diffuse.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tools/scrtool/mix_hull.h"
#include "tools/scrtool/quality.h"

namespace scrtool {
namespace {

// CIELAB near enough to pick the nearest palette colour by, quickly: the cube root of each
// tristimulus value by linear interpolation in a table (within a thousandth of a unit of
// lightness).
class QuickLab {
 public:
  QuickLab() {
    for (int k = 0; k <= steps + 1; ++k) {
      const float t = static_cast<float>(k) / steps * top;
      root_[k] = to_lab({t, t, t}).l;  // 116 f(t) - 16, with f the cube root beyond its knee
    }
  }
  Lab operator()(const Linear& c) const {
    const float x = 0.4124564f * c.r + 0.3575761f * c.g + 0.1804375f * c.b;
    const float y = 0.2126729f * c.r + 0.7151522f * c.g + 0.0721750f * c.b;
    const float z = 0.0193339f * c.r + 0.1191920f * c.g + 0.9503041f * c.b;
    const float fx = f(x / 0.95047f), fy = f(y), fz = f(z / 1.08883f);
    return {fy, (fx - fy) * (500.f / 116), (fy - fz) * (200.f / 116)};
  }

 private:
  static constexpr int steps = 4096;
  static constexpr float top = 1.1f;  // beyond any tristimulus value of a colour within 0..1
  // 116 f(t) - 16, interpolated.
  float f(float t) const {
    const float at = std::clamp(t, 0.f, top) * (steps / top);
    const int k = std::min(static_cast<int>(at), steps - 1);
    const float within = at - static_cast<float>(k);
    return root_[k] + within * (root_[k + 1] - root_[k]);
  }
  std::array<float, steps + 2> root_;
};

const QuickLab quick_lab;

// The first of the least of 16 distances.
int nearest_of(const std::array<float, 16>& d) {
  int best = 0;
  for (int a = 1; a < 16; ++a) {
    if (d[a] < d[best]) best = a;
  }
  return best;
}

}  // namespace

ScrPicture diffuse(const LinearImage& screen, const Palette& palette, Diffusion how, int tile_width,
                   int tile_height) {
  const int w = screen.width, h = screen.height;
  // Attributes for this image only: a smaller copy is dithered many times over.
  ScrPicture picture{palette, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
  std::array<Lab, 16> lab;
  std::array<Linear, 16> linear;
  Linear lo{1, 1, 1}, hi{0, 0, 0};
  for (int a = 0; a < 16; ++a) {
    lab[a] = display_colours().lab[palette[a]];
    const Linear& c = linear[a] = display_colours().linear[palette[a]];
    lo = {std::min(lo.r, c.r), std::min(lo.g, c.g), std::min(lo.b, c.b)};
    hi = {std::max(hi.r, c.r), std::max(hi.g, c.g), std::max(hi.b, c.b)};
  }
  const float bound = how.bound;
  // Channel by channel, so that the distances to all 16 are worked out side by side.
  std::array<float, 16> reds, greens, blues, ls, as, bs;
  for (int a = 0; a < 16; ++a) {
    reds[a] = linear[a].r;
    greens[a] = linear[a].g;
    blues[a] = linear[a].b;
    ls[a] = lab[a].l;
    as[a] = lab[a].a;
    bs[a] = lab[a].b;
  }
  const MixHull hull(linear);

  Linear last_wanted{-1, -1, -1}, target;
  // Two rows of incoming error, with a margin of one pixel each side.
  std::vector<Linear> this_row(static_cast<std::size_t>(w) + 2), next_row(this_row.size());
  for (int y = 0; y < h; ++y) {
    const bool left_to_right = y % 2 == 0;
    const int step = left_to_right ? 1 : -1;
    std::fill(next_row.begin(), next_row.end(), Linear{});
    for (int i = 0; i < w; ++i) {
      const int x = left_to_right ? i : w - 1 - i;
      // Flat areas repeat a colour: its mix is looked up once.
      const Linear& wanted = screen.at(x, y);
      if (wanted.r != last_wanted.r || wanted.g != last_wanted.g || wanted.b != last_wanted.b) {
        last_wanted = wanted;
        target = hull.nearest_mix(wanted);
      }
      const Linear& in = this_row[static_cast<std::size_t>(x) + 1];
      const Linear v{std::clamp(target.r + in.r, lo.r, hi.r),
                     std::clamp(target.g + in.g, lo.g, hi.g),
                     std::clamp(target.b + in.b, lo.b, hi.b)};
      // Choosing by lightness can leave an error in some channel that no nearest colour ever
      // pays back (the dither then sticks to one colour in a flat band): where as much is owed,
      // the choice is by linear light, which pays it back.
      constexpr float owed = 0.3f;
      const bool paying = std::max({std::abs(in.r), std::abs(in.g), std::abs(in.b)}) > owed;
      std::array<float, 16> d;
      if (how.by_lightness && !paying) {
        const Lab want = quick_lab(v);
        for (int a = 0; a < 16; ++a) {
          const float dl = want.l - ls[a], da = want.a - as[a], db = want.b - bs[a];
          d[a] = dl * dl + da * da + db * db;
        }
      } else {
        for (int a = 0; a < 16; ++a) {
          const float dr = v.r - reds[a], dg = v.g - greens[a], db = v.b - blues[a];
          d[a] = 0.2126f * dr * dr + 0.7152f * dg * dg + 0.0722f * db * db;
        }
      }
      const int best = nearest_of(d);
      picture.attributes[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(best);
      const Linear& shown = linear[best];
      const Linear e{std::clamp(v.r - shown.r, -bound, bound),
                     std::clamp(v.g - shown.g, -bound, bound),
                     std::clamp(v.b - shown.b, -bound, bound)};
      auto spread = [&](std::vector<Linear>& row, int dx, float share) {
        if (tile_width &&
            (x + dx * step + tile_width) / tile_width != (x + tile_width) / tile_width)
          return;
        Linear& n = row[static_cast<std::size_t>(x + dx * step) + 1];
        n.r += e.r * share;
        n.g += e.g * share;
        n.b += e.b * share;
      };
      spread(this_row, 1, 7 / 16.f);
      spread(next_row, -1, 3 / 16.f);
      spread(next_row, 0, 5 / 16.f);
      spread(next_row, 1, 1 / 16.f);
    }
    if (tile_height && (y + 1) % tile_height == 0)
      std::fill(next_row.begin(), next_row.end(), Linear{});
    std::swap(this_row, next_row);
  }
  return picture;
}

Diffusion best_diffusion(const LinearImage& copy, const Palette& palette) {
  const SampledSeenError seen(copy);
  Diffusion best = diffusions[0];
  double best_error = std::numeric_limits<double>::max();
  for (const Diffusion& how : diffusions) {
    const double error = seen(diffuse(copy, palette, how));
    if (error < best_error) {
      best_error = error;
      best = how;
    }
  }
  return best;
}

ScrPicture diffused(const LinearImage& screen, const LinearImage& copy, const Palette& palette) {
  return diffuse(screen, palette, best_diffusion(copy, palette));
}

}  // namespace scrtool

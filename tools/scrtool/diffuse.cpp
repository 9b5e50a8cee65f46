#include "tools/scrtool/diffuse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// A channel in linear light moved to the nearest of the 256 levels of an 8-bit file, by the
// midpoints between them (a table lookup, quicker than the power law).
float to_file_level(float v) {
  static const auto midpoints = [] {
    std::array<float, 255> m;
    for (int k = 0; k < 255; ++k) {
      m[k] = (srgb_to_linear(static_cast<std::uint8_t>(k)) +
              srgb_to_linear(static_cast<std::uint8_t>(k + 1))) /
             2;
    }
    return m;
  }();
  const auto level = std::upper_bound(midpoints.begin(), midpoints.end(), v) - midpoints.begin();
  return srgb_to_linear(static_cast<std::uint8_t>(level));
}

// A colour in CIELAB as a file's 8 bits have it, so that no last bit of arithmetic in reading
// the file (an interlaced file's passes, say) changes what is done with it.
Lab file_lab(const Linear& c) {
  return quick_lab({to_file_level(c.r), to_file_level(c.g), to_file_level(c.b)});
}

// The squared CIELAB distances of want to the 16 palette colours, given channel by channel.
std::array<float, 16> lab_distances2(const Lab& want, const std::array<float, 16>& ls,
                                     const std::array<float, 16>& as,
                                     const std::array<float, 16>& bs) {
  std::array<float, 16> d;
  for (int a = 0; a < 16; ++a) {
    const float dl = want.l - ls[a], da = want.a - as[a], db = want.b - bs[a];
    d[a] = dl * dl + da * da + db * db;
  }
  return d;
}

// The palette colours in CIELAB, and how near a colour of a flat area must be to one to be
// shown as it, clean: no nearer than a fifth of the way to the palette colour next to it
// (a mix with a colour that near shows no grain worth hiding, and is truer), nor than most.
class CleanMatch {
 public:
  CleanMatch(const std::array<Lab, 16>& lab, float most) {
    for (int a = 0; a < 16; ++a) {
      l_[a] = lab[a].l;
      a_[a] = lab[a].a;
      b_[a] = lab[a].b;
    }
    for (int a = 0; a < 16; ++a) {
      std::array<float, 16> d = distances2(lab[a]);
      d[a] = std::numeric_limits<float>::max();
      clean_[a] = std::min(most, std::sqrt(d[nearest_of(d)]) / 5);
    }
  }

  // The squared CIELAB distances of c to the 16 palette colours.
  std::array<float, 16> distances2(const Lab& c) const { return lab_distances2(c, l_, a_, b_); }
  // The palette colour that every colour within the box from lo to hi lies near, within twice
  // its clean distance (where the drawing towards it ends); -1 if none.
  int near_all(const Lab& lo, const Lab& hi) const {
    const Lab middle{(lo.l + hi.l) / 2, (lo.a + hi.a) / 2, (lo.b + hi.b) / 2};
    const int a = nearest_of(distances2(middle));
    const float dl = std::max(std::abs(lo.l - l_[a]), std::abs(hi.l - l_[a]));
    const float da = std::max(std::abs(lo.a - a_[a]), std::abs(hi.a - a_[a]));
    const float db = std::max(std::abs(lo.b - b_[a]), std::abs(hi.b - b_[a]));
    return dl * dl + da * da + db * db < 4 * clean_[a] * clean_[a] ? a : -1;
  }
  // How much of the way from the palette colour nearest c to c's mix is kept: none within
  // its clean distance, all from twice as far, evenly between.
  std::pair<int, float> kept(const Lab& c) const {
    const std::array<float, 16> d = distances2(c);
    const int a = nearest_of(d);
    if (clean_[a] <= 0) return {a, 1.f};
    return {a, std::clamp(std::sqrt(d[a]) / clean_[a] - 1, 0.f, 1.f)};
  }

 private:
  std::array<float, 16> l_, a_, b_, clean_;
};

// The flat areas of a picture that palette colours all but match, block by block.
class FlatAreas {
 public:
  FlatAreas() = default;  // none
  FlatAreas(const LinearImage& screen, const std::vector<LabBlock>& blocks,
            const CleanMatch& match);
  bool at(int x, int y) const {
    return !flat_.empty() &&
           flat_[static_cast<std::size_t>(y / LabBlock::side) * across_ + x / LabBlock::side] >= 0;
  }

 private:
  void find(const std::vector<LabBlock>& blocks, const CleanMatch& match);
  int across_ = 0, down_ = 0;
  std::vector<int> flat_;  // for each block, the colour that all but matches it, or -1
};

// Flat: a block and the blocks around it, each channel of CIELAB within flat_spread over them
// all (texture, a photograph's detail, is not flat), all near one palette colour, and no block
// so flat a little way off in any direction of another mean colour (a gentle gradient is flat
// close by, but not from one block to the eighth along).
FlatAreas::FlatAreas(const LinearImage& screen, const std::vector<LabBlock>& blocks,
                     const CleanMatch& match)
    : across_((screen.width + LabBlock::side - 1) / LabBlock::side),
      down_((screen.height + LabBlock::side - 1) / LabBlock::side) {
  find(blocks, match);
}

void FlatAreas::find(const std::vector<LabBlock>& blocks, const CleanMatch& match) {
  constexpr float flat_spread = 3, same_mean = 1;
  constexpr int away = 8;
  auto index = [&](int bx, int by) { return static_cast<std::size_t>(by) * across_ + bx; };
  // Each block flat with those around it, and the colour all of them lie near.
  std::vector<int> locally(blocks.size(), -1);
  for (int by = 0; by < down_; ++by) {
    for (int bx = 0; bx < across_; ++bx) {
      LabBlock around = blocks[index(bx, by)];
      for (int ny = std::max(0, by - 1); ny <= std::min(down_ - 1, by + 1); ++ny) {
        for (int nx = std::max(0, bx - 1); nx <= std::min(across_ - 1, bx + 1); ++nx) {
          around.add(blocks[index(nx, ny)]);
        }
      }
      if (around.within(flat_spread)) locally[index(bx, by)] = match.near_all(around.lo, around.hi);
    }
  }
  flat_.assign(blocks.size(), -1);
  for (int by = 0; by < down_; ++by) {
    for (int bx = 0; bx < across_; ++bx) {
      const std::size_t i = index(bx, by);
      if (locally[i] < 0) continue;
      const Lab mean = blocks[i].mean();
      bool level = true;
      for (const auto& [dx, dy] : {std::pair{away, 0}, {-away, 0}, {0, away}, {0, -away}}) {
        const int nx = bx + dx, ny = by + dy;
        if (nx < 0 || ny < 0 || nx >= across_ || ny >= down_) continue;
        const std::size_t j = index(nx, ny);
        if (locally[j] != locally[i]) continue;
        const Lab other = blocks[j].mean();
        level = level && std::abs(other.l - mean.l) <= same_mean &&
                std::abs(other.a - mean.a) <= same_mean && std::abs(other.b - mean.b) <= same_mean;
      }
      if (level) flat_[i] = locally[i];
    }
  }
}

// The mix aimed at, drawn towards the palette colour nearest the colour wanted as match says.
Linear drawn_towards(const Linear& mix, const Lab& wanted, const CleanMatch& match,
                     const std::array<Linear, 16>& linear) {
  const auto [a, kept] = match.kept(wanted);
  const Linear& p = linear[a];
  return {p.r + kept * (mix.r - p.r), p.g + kept * (mix.g - p.g), p.b + kept * (mix.b - p.b)};
}

}  // namespace

void LabBlock::add(const Lab& c) {
  lo = {std::min(lo.l, c.l), std::min(lo.a, c.a), std::min(lo.b, c.b)};
  hi = {std::max(hi.l, c.l), std::max(hi.a, c.a), std::max(hi.b, c.b)};
  sum = {sum.l + c.l, sum.a + c.a, sum.b + c.b};
  ++pixels;
}

void LabBlock::add(const LabBlock& other) {
  lo = {std::min(lo.l, other.lo.l), std::min(lo.a, other.lo.a), std::min(lo.b, other.lo.b)};
  hi = {std::max(hi.l, other.hi.l), std::max(hi.a, other.hi.a), std::max(hi.b, other.hi.b)};
}

bool LabBlock::within(float spread) const {
  return hi.l - lo.l <= spread && hi.a - lo.a <= spread && hi.b - lo.b <= spread;
}

std::vector<LabBlock> lab_blocks(const LinearImage& image) {
  const int across = (image.width + LabBlock::side - 1) / LabBlock::side;
  std::vector<LabBlock> blocks(static_cast<std::size_t>(across) *
                               ((image.height + LabBlock::side - 1) / LabBlock::side));
  Linear last{-1, -1, -1};
  Lab lab;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Linear& c = image.at(x, y);
      if (c.r != last.r || c.g != last.g || c.b != last.b) {
        last = c;
        lab = quick_lab(c);
      }
      blocks[static_cast<std::size_t>(y / LabBlock::side) * across + x / LabBlock::side].add(lab);
    }
  }
  return blocks;
}

ScrPicture diffuse(const LinearImage& screen, const Palette& palette, Diffusion how, int tile_width,
                   int tile_height, const std::vector<LabBlock>* blocks) {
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

  // In a flat area, the colour wanted is drawn towards the palette colour it all but matches:
  // wholly when near, less and less further off, so that the dither's grain fades in with no
  // edge where it starts.
  const float clean = how.clean;
  const CleanMatch match(lab, clean);
  const FlatAreas flat_areas = clean == 0 ? FlatAreas()
                               : blocks   ? FlatAreas(screen, *blocks, match)
                                          : FlatAreas(screen, lab_blocks(screen), match);
  Linear flat_target;
  bool flat_target_known = false;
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
        flat_target_known = false;
      }
      const bool flat = flat_areas.at(x, y);
      if (flat && !flat_target_known) {
        flat_target = drawn_towards(target, file_lab(wanted), match, linear);
        flat_target_known = true;
      }
      const Linear& aim = flat ? flat_target : target;
      const Linear& in = this_row[static_cast<std::size_t>(x) + 1];
      const Linear v{std::clamp(aim.r + in.r, lo.r, hi.r), std::clamp(aim.g + in.g, lo.g, hi.g),
                     std::clamp(aim.b + in.b, lo.b, hi.b)};
      // Choosing by lightness can leave an error in some channel that no nearest colour ever
      // pays back (the dither then sticks to one colour in a flat band): where as much is owed,
      // the choice is by linear light, which pays it back.
      constexpr float owed = 0.3f;
      const bool paying = std::max({std::abs(in.r), std::abs(in.g), std::abs(in.b)}) > owed;
      std::array<float, 16> d;
      if (how.by_lightness && !paying) {
        d = lab_distances2(quick_lab(v), ls, as, bs);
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
  const std::vector<LabBlock> blocks = lab_blocks(copy);
  Diffusion best = diffusions[0];
  double best_error = std::numeric_limits<double>::max();
  for (const Diffusion& how : diffusions) {
    const double error = seen(diffuse(copy, palette, how, 0, 0, &blocks));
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

#include "tools/scrtool/quantize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace scrtool {
namespace {

constexpr int candidates = 64;
constexpr int near_candidates = 16;

// The screen's pixels as 8-bit sRGB, the colours the error is measured against.
std::vector<std::array<std::uint8_t, 3>> srgb_pixels(const LinearImage& screen) {
  std::vector<std::array<std::uint8_t, 3>> out(screen.pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Linear& c = screen.pixels[i];
    out[i] = {linear_to_srgb(c.r), linear_to_srgb(c.g), linear_to_srgb(c.b)};
  }
  return out;
}

std::uint32_t key_of(const std::array<std::uint8_t, 3>& c) {
  return static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2];
}

// Nearest palette attribute by CIEDE2000 for each 24-bit colour, computed once per colour.
class NearestTable {
 public:
  explicit NearestTable(const Palette& palette) : table_(new std::uint8_t[1 << 24]) {
    std::fill(table_.get(), table_.get() + (1 << 24), unknown);
    for (int a = 0; a < 16; ++a) lab_[a] = display_colours().lab[palette[a]];
  }
  std::uint8_t operator()(const std::array<std::uint8_t, 3>& c) {
    std::uint8_t& slot = table_[key_of(c)];
    if (slot == unknown) {
      const Lab lab = srgb_to_lab(c[0], c[1], c[2]);
      // CIEDE2000 is weighed only for the few nearest in plain CIELAB distance, among which
      // its nearest lies.
      std::array<std::pair<float, int>, 16> by_distance;
      for (int a = 0; a < 16; ++a) by_distance[a] = {lab_distance2(lab, lab_[a]), a};
      std::partial_sort(by_distance.begin(), by_distance.begin() + shortlist, by_distance.end());
      double best = std::numeric_limits<double>::max();
      for (int k = 0; k < shortlist; ++k) {
        const int a = by_distance[k].second;
        const double d = ciede2000(lab, lab_[a]);
        if (d < best) {
          best = d;
          slot = static_cast<std::uint8_t>(a);
        }
      }
    }
    return slot;
  }

 private:
  static constexpr std::uint8_t unknown = 0xFF;
  static constexpr int shortlist = 5;
  std::unique_ptr<std::uint8_t[]> table_;
  std::array<Lab, 16> lab_;
};

// Puts the chosen colours on attributes: where the default palette has a colour, there;
// the rest in rising lightness on the attributes left.
Palette arrange(const std::vector<int>& chosen) {
  Palette palette{};
  std::array<bool, 16> taken{};
  std::vector<int> rest;
  for (const int colour : chosen) {
    const auto at = std::find(default_palette.begin(), default_palette.end(), colour);
    const int a = static_cast<int>(at - default_palette.begin());
    if (at != default_palette.end() && !taken[a]) {
      palette[a] = static_cast<std::uint8_t>(colour);
      taken[a] = true;
    } else {
      rest.push_back(colour);
    }
  }
  std::sort(rest.begin(), rest.end(),
            [](int x, int y) { return display_colours().lab[x].l < display_colours().lab[y].l; });
  std::size_t next = 0;
  for (int a = 0; a < 16; ++a) {
    if (!taken[a]) palette[a] = static_cast<std::uint8_t>(rest[next++]);
  }
  return palette;
}

}  // namespace

Palette best_palette(const LinearImage& screen) {
  // The screen's colours gathered in bins of 5 bits a channel, each bin at its mean.
  struct Bin {
    double weight = 0, l = 0, a = 0, b = 0;
  };
  std::vector<Bin> bins(1 << 15);
  for (const auto& c : srgb_pixels(screen)) {
    const Lab lab = srgb_to_lab(c[0], c[1], c[2]);
    Bin& bin = bins[(c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3)];
    bin.weight += 1;
    bin.l += lab.l;
    bin.a += lab.a;
    bin.b += lab.b;
  }
  std::vector<double> weight;
  std::vector<float> distance;  // per point, the error to each of the 64 colours
  for (const Bin& bin : bins) {
    if (bin.weight == 0) continue;
    const Lab mean{static_cast<float>(bin.l / bin.weight), static_cast<float>(bin.a / bin.weight),
                   static_cast<float>(bin.b / bin.weight)};
    weight.push_back(bin.weight);
    // CIEDE2000 to the nearer display colours; the far ones keep their plain CIELAB
    // distance, which at such distances exceeds CIEDE2000, so they stay far.
    std::array<std::pair<float, int>, candidates> by_distance;
    for (int c = 0; c < candidates; ++c)
      by_distance[c] = {lab_distance2(mean, display_colours().lab[c]), c};
    std::partial_sort(by_distance.begin(), by_distance.begin() + near_candidates,
                      by_distance.end());
    const std::size_t row = distance.size();
    distance.resize(row + candidates);
    for (int k = 0; k < candidates; ++k) {
      const int c = by_distance[k].second;
      distance[row + c] = k < near_candidates
                              ? static_cast<float>(ciede2000(mean, display_colours().lab[c]))
                              : std::sqrt(by_distance[k].first);
    }
  }
  const std::size_t points = weight.size();
  auto d = [&](std::size_t p, int c) { return distance[p * candidates + c]; };

  // Greedy start: add the colour that lowers the error most, sixteen times.
  std::vector<int> chosen;
  std::vector<float> nearest(points, std::numeric_limits<float>::max());
  std::array<bool, candidates> in{};
  while (chosen.size() < 16) {
    int best = -1;
    double best_cost = std::numeric_limits<double>::max();
    for (int c = 0; c < candidates; ++c) {
      if (in[c]) continue;
      double cost = 0;
      for (std::size_t p = 0; p < points; ++p) cost += weight[p] * std::min(nearest[p], d(p, c));
      if (cost < best_cost) {
        best_cost = cost;
        best = c;
      }
    }
    in[best] = true;
    chosen.push_back(best);
    for (std::size_t p = 0; p < points; ++p) nearest[p] = std::min(nearest[p], d(p, best));
  }

  // Swaps: with each point's nearest and second-nearest chosen colour, the error after
  // swapping chosen colour m for unchosen c is exact.
  for (int round = 0; round < 100; ++round) {
    std::vector<int> first(points), second(points);
    double current = 0;
    for (std::size_t p = 0; p < points; ++p) {
      int f = -1, s = -1;
      for (const int c : chosen) {
        if (f < 0 || d(p, c) < d(p, f)) {
          s = f;
          f = c;
        } else if (s < 0 || d(p, c) < d(p, s)) {
          s = c;
        }
      }
      first[p] = f;
      second[p] = s;
      current += weight[p] * d(p, f);
    }
    double best_cost = current;
    int best_out = -1, best_in = -1;
    for (const int m : chosen) {
      for (int c = 0; c < candidates; ++c) {
        if (in[c]) continue;
        double cost = 0;
        for (std::size_t p = 0; p < points; ++p) {
          const float keep = first[p] == m ? d(p, second[p]) : d(p, first[p]);
          cost += weight[p] * std::min(keep, d(p, c));
        }
        if (cost < best_cost - 1e-9 * current) {
          best_cost = cost;
          best_out = m;
          best_in = c;
        }
      }
    }
    if (best_out < 0) break;
    *std::find(chosen.begin(), chosen.end(), best_out) = best_in;
    in[best_out] = false;
    in[best_in] = true;
  }
  return arrange(chosen);
}

ScrPicture map_to_palette(const LinearImage& screen, const Palette& palette, Dither dither) {
  ScrPicture picture;
  picture.palette = palette;
  const int w = screen.width, h = screen.height;
  if (dither == Dither::floyd_steinberg) {
    // Error diffusion in linear light, serpentine, nearest colour in CIELAB.
    std::array<Lab, 16> lab;
    for (int a = 0; a < 16; ++a) lab[a] = display_colours().lab[palette[a]];
    std::vector<Linear> work = screen.pixels;
    for (int y = 0; y < h; ++y) {
      const bool left_to_right = y % 2 == 0;
      for (int i = 0; i < w; ++i) {
        const int x = left_to_right ? i : w - 1 - i;
        Linear& c = work[static_cast<std::size_t>(y) * w + x];
        const Linear clamped{std::clamp(c.r, 0.f, 1.f), std::clamp(c.g, 0.f, 1.f),
                             std::clamp(c.b, 0.f, 1.f)};
        const Lab target = to_lab(clamped);
        int best = 0;
        for (int a = 1; a < 16; ++a) {
          if (lab_distance2(target, lab[a]) < lab_distance2(target, lab[best])) best = a;
        }
        picture.attributes[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(best);
        const Linear& shown = display_colours().linear[palette[best]];
        const Linear error{clamped.r - shown.r, clamped.g - shown.g, clamped.b - shown.b};
        auto spread = [&](int dx, int dy, float share) {
          const int nx = x + (left_to_right ? dx : -dx), ny = y + dy;
          if (nx < 0 || nx >= w || ny >= h) return;
          Linear& n = work[static_cast<std::size_t>(ny) * w + nx];
          n.r += error.r * share;
          n.g += error.g * share;
          n.b += error.b * share;
        };
        spread(1, 0, 7 / 16.f);
        spread(-1, 1, 3 / 16.f);
        spread(0, 1, 5 / 16.f);
        spread(1, 1, 1 / 16.f);
      }
    }
    return picture;
  }
  NearestTable nearest(palette);
  const auto pixels = srgb_pixels(screen);
  static constexpr int bayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::array<std::uint8_t, 3> c = pixels[static_cast<std::size_t>(y) * w + x];
      if (dither == Dither::ordered) {
        // A threshold of about half the step between the display's colour levels.
        const int offset = (bayer[y % 8][x % 8] - 32) * 42 / 64;
        for (auto& channel : c)
          channel = static_cast<std::uint8_t>(std::clamp(channel + offset, 0, 255));
      }
      picture.attributes[static_cast<std::size_t>(y) * w + x] = nearest(c);
    }
  }
  return picture;
}

double mean_ciede2000(const LinearImage& screen, const ScrPicture& picture) {
  const auto pixels = srgb_pixels(screen);
  double total = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Lab wanted = srgb_to_lab(pixels[i][0], pixels[i][1], pixels[i][2]);
    total += ciede2000(wanted, display_colours().lab[picture.palette[picture.attributes[i]]]);
  }
  return total / static_cast<double>(pixels.size());
}

}  // namespace scrtool

#include "tools/scrtool/nearest_colours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace scrtool {
namespace {

// CIEDE2000 is worked out for the nearer display colours of a bin; the far ones keep their
// plain CIELAB distance, which at such distances exceeds CIEDE2000, so they stay far.
constexpr int near_colours = 16;

}  // namespace

NearestColours::NearestColours(const LinearImage& screen, int bits) {
  struct Bin {
    double weight = 0, r = 0, g = 0, b = 0;  // the colours' sums in linear light
  };
  // A channel's bin: how many of the sRGB values that start a bin it reaches; looked up by
  // the value in 4096ths, but where a bin starts within those.
  std::vector<float> starts;
  for (int k = 1; k < 1 << bits; ++k) {
    starts.push_back(srgb_to_linear(static_cast<std::uint8_t>(k << (8 - bits))));
  }
  auto searched = [&](float v) {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), v) -
                                    starts.begin());
  };
  constexpr std::size_t steps = 4096, mixed = 255;
  std::array<std::uint8_t, steps + 1> by_4096ths;
  for (std::size_t j = 0; j <= steps; ++j) {
    const std::size_t from = searched(static_cast<float>(j) / steps);
    by_4096ths[j] = static_cast<std::uint8_t>(
        from == searched(static_cast<float>(j + 1) / steps) ? from : mixed);
  }
  auto bin_of = [&](float v) {
    const float clamped = std::clamp(v, 0.f, 1.f);
    const std::size_t at = by_4096ths[static_cast<std::size_t>(clamped * steps)];
    return at != mixed ? at : searched(clamped);
  };
  std::vector<Bin> bins(std::size_t{1} << (3 * bits));
  for (const Linear& c : screen.pixels) {
    Bin& bin = bins[bin_of(c.r) << (2 * bits) | bin_of(c.g) << bits | bin_of(c.b)];
    bin.weight += 1;
    bin.r += c.r;
    bin.g += c.g;
    bin.b += c.b;
  }
  for (const Bin& bin : bins) {
    if (bin.weight == 0) continue;
    const Linear linear{static_cast<float>(bin.r / bin.weight),
                        static_cast<float>(bin.g / bin.weight),
                        static_cast<float>(bin.b / bin.weight)};
    const Lab mean = to_lab(linear);
    weight_.push_back(bin.weight);
    linear_.push_back(linear);
    // CIEDE2000 to the nearer display colours; the far ones keep their plain CIELAB
    // distance, which at such distances exceeds CIEDE2000, so they stay far.
    std::array<std::pair<float, int>, display_colour_count> by_distance;
    for (int c = 0; c < display_colour_count; ++c)
      by_distance[c] = {lab_distance2(mean, display_colours().lab[c]), c};
    std::partial_sort(by_distance.begin(), by_distance.begin() + near_colours, by_distance.end());
    const std::size_t row = distance_.size();
    distance_.resize(row + display_colour_count);
    for (int k = 0; k < display_colour_count; ++k) {
      const int c = by_distance[k].second;
      distance_[row + c] = k < near_colours
                               ? static_cast<float>(ciede2000(mean, display_colours().lab[c]))
                               : std::sqrt(by_distance[k].first);
    }
  }
}

std::vector<int> NearestColours::colours(const std::vector<int>& given, int rounds) const {
  const std::size_t points = weight_.size();
  std::vector<int> chosen;
  std::vector<float> nearest(points, std::numeric_limits<float>::max());
  std::array<bool, display_colour_count> in{};
  auto choose = [&](int c) {
    in[c] = true;
    chosen.push_back(c);
    for (std::size_t p = 0; p < points; ++p) nearest[p] = std::min(nearest[p], d(p, c));
  };
  for (const int c : given) {
    if (!in[c] && chosen.size() < 16) choose(c);
  }
  const std::size_t fixed = chosen.size();
  // Greedy start: add the colour that lowers the error most, until 16 are chosen.
  while (chosen.size() < 16) {
    choose(most_needed(nearest, in));
  }
  // Swaps: with each point's nearest and second-nearest chosen colour, the error after
  // swapping chosen colour m for unchosen c is exact.
  for (int round = 0; round < rounds; ++round) {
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
      current += weight_[p] * d(p, f);
    }
    double best_cost = current;
    int best_out = -1, best_in = -1;
    for (std::size_t k = fixed; k < chosen.size(); ++k) {
      const int m = chosen[k];
      for (int c = 0; c < display_colour_count; ++c) {
        if (in[c]) continue;
        double cost = 0;
        for (std::size_t p = 0; p < points; ++p) {
          const float keep = first[p] == m ? d(p, second[p]) : d(p, first[p]);
          cost += weight_[p] * std::min(keep, d(p, c));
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
  return chosen;
}

int NearestColours::most_needed(const std::vector<float>& nearest,
                                const std::array<bool, 64>& in) const {
  int best = -1;
  double best_cost = std::numeric_limits<double>::max();
  for (int c = 0; c < display_colour_count; ++c) {
    if (in[c]) continue;
    double cost = 0;
    for (std::size_t p = 0; p < weight_.size(); ++p) {
      cost += weight_[p] * std::min(nearest[p], d(p, c));
    }
    if (cost < best_cost) {
      best_cost = cost;
      best = c;
    }
  }
  return best;
}

int NearestColours::most_taken(const Palette& palette, int entry) const {
  // Error diffusion picks by distance in linear light, each channel weighed by luminance.
  auto distance = [](const Linear& x, const Linear& y) {
    const float r = x.r - y.r, g = x.g - y.g, b = x.b - y.b;
    return 0.2126f * r * r + 0.7152f * g * g + 0.0722f * b * b;
  };
  const auto& display = display_colours().linear;
  // Each bin's nearest and second-nearest distance among the palette's other colours: a
  // colour nearer than the second is one the mixes there will take.
  std::vector<float> first(weight_.size(), std::numeric_limits<float>::max()), second = first;
  std::array<bool, display_colour_count> in{};
  for (int a = 0; a < 16; ++a) {
    in[palette[a]] = true;
    if (a == entry) continue;
    for (std::size_t p = 0; p < weight_.size(); ++p) {
      const float d = distance(linear_[p], display[palette[a]]);
      if (d < first[p]) {
        second[p] = first[p];
        first[p] = d;
      } else if (d < second[p]) {
        second[p] = d;
      }
    }
  }
  int best = -1;
  double most = -1;
  for (int c = 0; c < display_colour_count; ++c) {
    if (in[c]) continue;
    double taken = 0;
    for (std::size_t p = 0; p < weight_.size(); ++p) {
      if (distance(linear_[p], display[c]) < second[p]) taken += weight_[p];
    }
    if (taken > most) {
      most = taken;
      best = c;
    }
  }
  return most > 0 ? best : -1;
}

}  // namespace scrtool

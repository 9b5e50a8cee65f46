#include "tools/scrtool/quantize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tools/scrtool/mix_hull.h"
#include "tools/scrtool/quality.h"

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

// The display colour not yet in of least cost, and that cost; the first such on a tie.
template <typename Cost>
std::pair<int, double> cheapest(const std::array<bool, candidates>& in, Cost cost) {
  int best = -1;
  double best_cost = std::numeric_limits<double>::max();
  for (int c = 0; c < candidates; ++c) {
    if (in[c]) continue;
    const double this_cost = cost(c);
    if (this_cost < best_cost) {
      best_cost = this_cost;
      best = c;
    }
  }
  return {best, best_cost};
}

// Adds the cheapest colour, again and again, until 16 are chosen or the least cost is no more
// than enough (costs are never negative, so the default never stops early).
template <typename Cost>
void add_cheapest(std::vector<int>& chosen, std::array<bool, candidates>& in, Cost cost,
                  double enough = -1) {
  while (chosen.size() < 16) {
    const auto [best, best_cost] = cheapest(in, cost);
    if (best_cost <= enough) break;
    in[best] = true;
    chosen.push_back(best);
  }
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

// The error of the palette without dithering: a greedy start, then swaps of one chosen colour
// for one unchosen while any swap lowers the total CIEDE2000 error of each pixel's nearest.
Palette nearest_palette(const LinearImage& screen) {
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
    const int best = cheapest(in, [&](int c) {
                       double cost = 0;
                       for (std::size_t p = 0; p < points; ++p)
                         cost += weight[p] * std::min(nearest[p], d(p, c));
                       return cost;
                     }).first;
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

// The display's colour grid: each channel takes one of four levels, 0x00, 0x55, 0xAA, 0xFF.
struct Grid {
  std::array<float, 4> level;  // in linear light
  Grid() {
    for (int n = 0; n < 4; ++n) level[n] = srgb_to_linear(static_cast<std::uint8_t>(0x55 * n));
  }
  // The display colour of these level numbers (0 to 3) of red, green and blue.
  static int colour(int r, int g, int b) {
    auto bits = [](int n, int high, int low) { return (n >> 1 & 1) << high | (n & 1) << low; };
    return bits(r, 2, 5) | bits(g, 1, 4) | bits(b, 0, 3);
  }
  // The lower level of the cell holding v, and how far up the cell v lies (0 to 1).
  std::pair<int, float> cell(float v) const {
    v = std::clamp(v, 0.f, 1.f);
    int n = v >= level[2] ? 2 : v >= level[1] ? 1 : 0;
    return {n, (v - level[n]) / (level[n + 1] - level[n])};
  }
};

// Adds to ask, for each of the up to 8 corners of the grid cell around c, the share of it
// that a mix of those corners giving c needs.
void ask_corners(const Grid& grid, const Linear& c, double weight, std::array<double, 64>& ask) {
  const auto [r, fr] = grid.cell(c.r);
  const auto [g, fg] = grid.cell(c.g);
  const auto [b, fb] = grid.cell(c.b);
  for (int corner = 0; corner < 8; ++corner) {
    const int ur = corner >> 2 & 1, ug = corner >> 1 & 1, ub = corner & 1;
    const double share = (ur ? fr : 1 - fr) * (ug ? fg : 1 - fg) * (ub ? fb : 1 - fb) * weight;
    if (share > 0) ask[Grid::colour(r + ur, g + ug, b + ub)] += share;
  }
}

// CIEDE2000 between every two display colours.
const std::array<std::array<float, 64>, 64>& display_distances() {
  static const auto table = [] {
    std::array<std::array<float, 64>, 64> t{};
    for (int i = 0; i < 64; ++i) {
      for (int j = 0; j < 64; ++j) {
        t[i][j] = static_cast<float>(ciede2000(display_colours().lab[i], display_colours().lab[j]));
      }
    }
    return t;
  }();
  return table;
}

// The distance of display colour c to all that is asked and to each pixel's nearest, weighed.
double distance_to_all_asked(const std::array<double, 64>& ask,
                             const std::array<double, 64>& nearest, int c) {
  const auto& d = display_distances();
  double sum = 0;
  for (int j = 0; j < 64; ++j) sum += (ask[j] + nearest[j]) * d[j][c];
  return sum;
}

// How much each ask counts in choosing: the square root of its size (in the same units), so
// that a small saturated detail (a lamp, a flag, a stripe of pixel art) still claims the colours
// it needs against wide areas, whose colours are near one another anyway.
std::array<double, 64> weighed(const std::array<double, 64>& ask) {
  double total = 0;
  for (const double a : ask) total += a;
  std::array<double, 64> out{};
  for (int c = 0; c < 64; ++c) out[c] = std::sqrt(ask[c] * total);
  return out;
}

// A colour asked for by a detail big enough to see (a few lamps' worth of pixels) that no
// chosen colour comes near would show in another hue: it takes the place of the chosen
// colour (not a required one, nor one so placed) whose loss costs least.
void keep_every_hue(const std::array<double, 64>& asks, const std::array<double, 64>& ask,
                    std::vector<int>& chosen, std::array<bool, 64>& in, std::size_t fixed) {
  constexpr float other_hue = 15;  // CIEDE2000
  const auto& d = display_distances();
  double total = 0;
  for (const double a : asks) total += a;
  auto distance_to_chosen = [&](int j, int without) {
    float best = std::numeric_limits<float>::max();
    for (const int p : chosen) {
      if (p != without) best = std::min(best, d[j][p]);
    }
    return best;
  };
  // Only details: a colour asked for by a wide area (a 2-D gradient asks for every colour)
  // is better shown by the mixes around it.
  while (fixed < chosen.size()) {
    int lost = -1;
    for (int j = 0; j < 64; ++j) {
      if (in[j] || asks[j] < total * 4e-4 || asks[j] > total * 1e-2 ||
          distance_to_chosen(j, -1) <= other_hue) {
        continue;
      }
      if (lost < 0 || asks[j] > asks[lost]) lost = j;
    }
    if (lost < 0) return;
    if (chosen.size() < 16) {
      in[lost] = true;
      chosen.insert(chosen.begin() + static_cast<std::ptrdiff_t>(fixed++), lost);
      continue;
    }
    std::size_t cheapest_loss = fixed;
    double least = std::numeric_limits<double>::max();
    for (std::size_t k = fixed; k < chosen.size(); ++k) {
      double loss = 0;
      for (int j = 0; j < 64; ++j) {
        if (ask[j] > 0)
          loss += ask[j] * (distance_to_chosen(j, chosen[k]) - distance_to_chosen(j, -1));
      }
      if (loss < least) {
        least = loss;
        cheapest_loss = k;
      }
    }
    in[chosen[cheapest_loss]] = false;
    in[lost] = true;
    std::swap(chosen[cheapest_loss], chosen[fixed]);
    chosen[fixed++] = lost;
  }
}

// The 16 display colours that serve the asks best, each ask served by its nearest chosen
// colour at the cost of their CIEDE2000 difference: the colours the picture must have, then
// every colour asked for when there are no more than 16, else a greedy start and then swaps
// (of colours not required) while one lowers the cost.
std::vector<int> serve_asks(const std::array<double, 64>& asks,
                            const std::array<double, 64>& nearest, const std::vector<int>& must) {
  const auto& d = display_distances();
  std::array<double, 64> ask = weighed(asks);
  std::vector<int> chosen = must;
  std::array<bool, 64> in{};
  for (const int c : must) in[c] = true;
  // Asks too small to see (a stray pixel's worth) do not claim an entry of their own.
  double total = 0;
  for (const double a : asks) total += a;
  std::vector<int> asked;
  for (int c = 0; c < 64; ++c) {
    if (asks[c] <= total * 1e-6) ask[c] = 0;
    if (ask[c] > 0 && !in[c]) asked.push_back(c);
  }
  auto cost_of = [&](const std::array<bool, 64>& set) {
    double cost = 0;
    for (int j = 0; j < 64; ++j) {
      if (ask[j] == 0) continue;
      float best = std::numeric_limits<float>::max();
      for (int p = 0; p < 64; ++p) {
        if (set[p]) best = std::min(best, d[j][p]);
      }
      cost += ask[j] * best;
    }
    return cost;
  };
  if (chosen.size() + asked.size() <= 16) {
    for (const int c : asked) in[c] = true;
    chosen.insert(chosen.end(), asked.begin(), asked.end());
  } else {
    add_cheapest(chosen, in, [&](int c) {
      std::array<bool, 64> with = in;
      with[c] = true;
      return cost_of(with);
    });
    double current = cost_of(in);
    for (bool improved = true; improved;) {
      improved = false;
      for (std::size_t k = must.size(); k < chosen.size(); ++k) {
        int& m = chosen[k];
        for (int c = 0; c < 64; ++c) {
          if (in[c]) continue;
          in[m] = false;
          in[c] = true;
          const double cost = cost_of(in);
          if (cost < current - 1e-9 * current) {
            current = cost;
            m = c;
            improved = true;
          } else {
            in[c] = false;
            in[m] = true;
          }
        }
      }
    }
  }
  keep_every_hue(asks, ask, chosen, in, must.size());
  // Entries that no mix needs go to the colours nearest the picture's own, which make the
  // mixes there quieter: each the one that lowers most the error of each pixel's nearest.
  // A least cost of 0: every pixel's nearest is already there.
  add_cheapest(
      chosen, in,
      [&](int c) {
        double cost = 0;
        for (int j = 0; j < 64; ++j) {
          if (nearest[j] == 0) continue;
          float to = d[j][c];
          for (const int p : chosen) to = std::min(to, d[j][p]);
          cost += nearest[j] * to;
        }
        return cost;
      },
      0);
  // Still entries left (the picture's colours are few, or lie among few display colours):
  // the colours nearest to all that is asked, which error diffusion can still put to use.
  add_cheapest(chosen, in, [&](int c) { return distance_to_all_asked(ask, nearest, c); });
  return chosen;
}

// How error diffusion picks each pixel's colour and how far it carries the error.
struct Diffusion {
  bool by_lightness;  // nearest in CIELAB; else nearest in linear light, weighed by luminance
  float bound;        // the largest error passed on, per channel, in linear light
};
// The first, choosing in linear light and passing on all the error (within the hull no more
// than the palette's spacing), ranks palettes.
constexpr std::array<Diffusion, 4> diffusions = {
    {{false, 2.f}, {true, 0.5f}, {true, 0.25f}, {false, 0.25f}}};

// Floyd-Steinberg error diffusion in linear light, serpentine. The working colour is kept
// within the palette's own range and the error passed on within a bound, so that what the
// palette cannot show is not carried on for ever; where a palette colour matches, no error
// is left to spread and the area stays clean.
ScrPicture diffuse(const LinearImage& screen, const Palette& palette, Diffusion how) {
  ScrPicture picture;
  picture.palette = palette;
  const int w = screen.width, h = screen.height;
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
  const MixHull hull(linear);
  // Two rows of incoming error, with a margin of one pixel each side.
  std::vector<Linear> this_row(static_cast<std::size_t>(w) + 2), next_row(this_row.size());
  for (int y = 0; y < h; ++y) {
    const bool left_to_right = y % 2 == 0;
    const int step = left_to_right ? 1 : -1;
    std::fill(next_row.begin(), next_row.end(), Linear{});
    for (int i = 0; i < w; ++i) {
      const int x = left_to_right ? i : w - 1 - i;
      const Linear target = hull.nearest_mix(screen.at(x, y));
      const Linear& in = this_row[static_cast<std::size_t>(x) + 1];
      const Linear v{std::clamp(target.r + in.r, lo.r, hi.r),
                     std::clamp(target.g + in.g, lo.g, hi.g),
                     std::clamp(target.b + in.b, lo.b, hi.b)};
      int best = 0;
      float best_d = std::numeric_limits<float>::max();
      if (how.by_lightness) {
        const Lab want = to_lab(v);
        for (int a = 0; a < 16; ++a) {
          const float d = lab_distance2(want, lab[a]);
          if (d < best_d) {
            best_d = d;
            best = a;
          }
        }
      } else {
        for (int a = 0; a < 16; ++a) {
          const float dr = v.r - linear[a].r, dg = v.g - linear[a].g, db = v.b - linear[a].b;
          const float d = 0.2126f * dr * dr + 0.7152f * dg * dg + 0.0722f * db * db;
          if (d < best_d) {
            best_d = d;
            best = a;
          }
        }
      }
      picture.attributes[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(best);
      const Linear& shown = linear[best];
      const Linear e{std::clamp(v.r - shown.r, -bound, bound),
                     std::clamp(v.g - shown.g, -bound, bound),
                     std::clamp(v.b - shown.b, -bound, bound)};
      auto spread = [&](std::vector<Linear>& row, int dx, float share) {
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
    std::swap(this_row, next_row);
  }
  return picture;
}

constexpr int sample_step = 3;

// The mean in linear light of the (2 r + 1)^2 pixels around (x, y), fewer at the edges.
template <typename Colour>
Linear mean_within(int w, int h, int x, int y, int r, Colour colour) {
  Linear sum;
  int n = 0;
  for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy) {
    for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) {
      const Linear& c = colour(static_cast<std::size_t>(yy) * w + xx);
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
      ++n;
    }
  }
  return {sum.r / n, sum.g / n, sum.b / n};
}

// The error as seen from a little way off (3 x 3 means) and from afar (7 x 7 means; a shift
// of colour over an area, which the near mean may hide in noise), at every third pixel each
// way: enough to rank palettes and ways of dithering. Where the mix falls short, adds to ask
// (if given) the corners around the colour that would pull it back.
double sampled_seen_error(const LinearImage& screen, const ScrPicture& picture,
                          std::array<double, 64>* ask) {
  const int w = screen.width, h = screen.height;
  const Grid grid;
  auto wanted = [&](std::size_t i) -> const Linear& { return screen.pixels[i]; };
  auto shown = [&](std::size_t i) -> const Linear& {
    return display_colours().linear[picture.palette[picture.attributes[i]]];
  };
  double total = 0;
  long n = 0;
  for (int y = 1; y < h; y += sample_step) {
    for (int x = 1; x < w; x += sample_step) {
      const Linear want = mean_within(w, h, x, y, 1, wanted);
      const Linear got = mean_within(w, h, x, y, 1, shown);
      const double d = ciede2000(to_lab(want), to_lab(got));
      const double far = ciede2000(to_lab(mean_within(w, h, x, y, 3, wanted)),
                                   to_lab(mean_within(w, h, x, y, 3, shown)));
      total += d + far;
      ++n;
      if (ask && d > 3) {
        const Linear pull{want.r + 2 * (want.r - got.r), want.g + 2 * (want.g - got.g),
                          want.b + 2 * (want.b - got.b)};
        ask_corners(grid, pull, sample_step * sample_step, *ask);
      }
    }
  }
  return n ? total / static_cast<double>(n) : 0;
}

ScrPicture ordered_dither(const LinearImage& screen, const Palette& palette) {
  ScrPicture picture;
  picture.palette = palette;
  const int w = screen.width, h = screen.height;
  std::array<Lab, 16> lab;
  std::array<Linear, 16> linear;
  for (int a = 0; a < 16; ++a) {
    lab[a] = display_colours().lab[palette[a]];
    linear[a] = display_colours().linear[palette[a]];
  }
  // For each colour, a plan of 16 palette colours whose mean comes nearest to it, built
  // one at a time and ordered by lightness; the Bayer matrix picks one of them.
  static constexpr int bayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  constexpr int plan_size = 16;
  using Plan = std::array<std::uint8_t, plan_size>;
  std::unordered_map<std::uint32_t, Plan> plans;
  auto plan_for = [&](const Linear& c) {
    Plan plan{};
    Linear sum;
    for (int k = 0; k < plan_size; ++k) {
      int best = 0;
      float best_cost = std::numeric_limits<float>::max();
      for (int a = 0; a < 16; ++a) {
        const Linear& p = linear[a];
        const float n = static_cast<float>(k + 1);
        const float mr = (sum.r + p.r) / n - c.r, mg = (sum.g + p.g) / n - c.g,
                    mb = (sum.b + p.b) / n - c.b;
        // A small pull towards colours near the target keeps the pattern quiet.
        const float pr = p.r - c.r, pg = p.g - c.g, pb = p.b - c.b;
        const float cost = mr * mr + mg * mg + mb * mb + 0.02f * (pr * pr + pg * pg + pb * pb) / n;
        if (cost < best_cost) {
          best_cost = cost;
          best = a;
        }
      }
      plan[k] = static_cast<std::uint8_t>(best);
      sum.r += linear[best].r;
      sum.g += linear[best].g;
      sum.b += linear[best].b;
    }
    std::sort(plan.begin(), plan.end(),
              [&](std::uint8_t x, std::uint8_t y) { return lab[x].l < lab[y].l; });
    return plan;
  };
  const auto pixels = srgb_pixels(screen);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const std::uint32_t key = key_of(pixels[i]);
      auto it = plans.find(key);
      if (it == plans.end()) it = plans.emplace(key, plan_for(screen.pixels[i])).first;
      picture.attributes[i] = it->second[bayer[y % 8][x % 8] * plan_size / 64];
    }
  }
  return picture;
}

// The way of diffusing that shows the picture best, judged on a half-size copy.
Diffusion best_diffusion(const LinearImage& half, const Palette& palette) {
  Diffusion best = diffusions[0];
  double best_error = std::numeric_limits<double>::max();
  for (const Diffusion& how : diffusions) {
    const double error = sampled_seen_error(half, diffuse(half, palette, how), nullptr);
    if (error < best_error) {
      best_error = error;
      best = how;
    }
  }
  return best;
}

// The display colours the picture must keep: white and black wherever it has them (a few
// stars, a page, a screenshot's text), since no mix reaches beyond its brightest or darkest
// colour.
std::vector<int> required_colours(const std::array<double, 64>& nearest, std::size_t pixels) {
  std::vector<int> must;
  for (const int c : {63, 0}) {
    if (nearest[c] >= static_cast<double>(pixels) * 2e-4) must.push_back(c);
  }
  return must;
}

}  // namespace

Palette best_palette(const LinearImage& screen, Dither dither) {
  if (dither == Dither::none) return nearest_palette(screen);
  const Grid grid;
  std::array<double, 64> ask{};
  // How many pixels have each display colour as their nearest, level by level in sRGB.
  std::array<double, 64> nearest{};
  // The sRGB values 42.5, 127.5 and 212.5 (halfway between the grid's levels) in linear light.
  const std::array<float, 3> middle = {0.023652390f, 0.214041140f, 0.661875640f};
  auto level = [&](float v) { return (v >= middle[0]) + (v >= middle[1]) + (v >= middle[2]); };
  for (const Linear& c : screen.pixels) {
    ask_corners(grid, c, 1, ask);
    nearest[Grid::colour(level(c.r), level(c.g), level(c.b))] += 1;
  }
  const std::vector<int> must = required_colours(nearest, screen.pixels.size());
  Palette best = arrange(serve_asks(ask, nearest, must));
  if (dither != Dither::floyd_steinberg) return best;
  // The rounds dither a half-size copy, which ranks palettes as the whole screen does.
  const LinearImage half = resample(screen, screen.width / 2, screen.height / 2);
  // Choose, dither, ask again where the mix falls short, choose anew; keep the best seen.
  std::array<double, 64> more = ask;
  double best_error = sampled_seen_error(half, diffuse(half, best, diffusions[0]), &more);
  for (int round = 0; round < 2; ++round) {
    const Palette next = arrange(serve_asks(more, nearest, must));
    if (next == best) break;
    more = ask;
    const double error = sampled_seen_error(half, diffuse(half, next, diffusions[0]), &more);
    if (error >= best_error) break;
    best = next;
    best_error = error;
  }
  // The display's own palette, spread over all hues, may serve a picture of many small
  // details better still.
  if (sampled_seen_error(half, diffuse(half, default_palette, diffusions[0]), nullptr) <
      best_error) {
    return default_palette;
  }
  // An entry the dithering leaves unused goes to the colour most asked for where the mix
  // falls short, or else nearest to all that is asked; kept if the picture looks better.
  more = ask;
  const ScrPicture dithered = diffuse(half, best, diffusions[0]);
  best_error = sampled_seen_error(half, dithered, &more);
  std::array<long, 16> used{};
  for (const std::uint8_t a : dithered.attributes) ++used[a];
  std::array<bool, 64> in{};
  for (const std::uint8_t c : best) in[c] = true;
  const std::array<double, 64> weight = weighed(ask);
  for (int a = 0; a < 16; ++a) {
    if (used[a] != 0) continue;
    // The two likeliest colours are tried, the likelier first; where neither helps, the
    // colours asked for less will not either.
    std::vector<std::pair<double, int>> picks;
    for (int c = 0; c < 64; ++c) {
      if (in[c]) continue;
      picks.push_back({(more[c] - ask[c]) * 1e6 - distance_to_all_asked(weight, nearest, c), c});
    }
    std::partial_sort(picks.begin(), picks.begin() + 2, picks.end(), std::greater<>());
    bool helped = false;
    for (int k = 0; k < 2 && !helped; ++k) {
      Palette next = best;
      next[a] = static_cast<std::uint8_t>(picks[k].second);
      const double error = sampled_seen_error(half, diffuse(half, next, diffusions[0]), nullptr);
      if (error >= best_error) continue;
      in[best[a]] = false;
      in[next[a]] = true;
      best = next;
      best_error = error;
      helped = true;
    }
    if (!helped) break;
  }
  return best;
}

ScrPicture map_to_palette(const LinearImage& screen, const Palette& palette, Dither dither) {
  if (dither == Dither::floyd_steinberg) {
    // The way of diffusing that suits a picture differs (dark pictures and screenshots
    // favour choosing by lightness, saturated ones and gradients by linear light): each is
    // tried on a half-size copy, and the best seen there dithers the screen.
    const LinearImage half = resample(screen, screen.width / 2, screen.height / 2);
    return diffuse(screen, palette, best_diffusion(half, palette));
  }
  if (dither == Dither::ordered) return ordered_dither(screen, palette);
  ScrPicture picture;
  picture.palette = palette;
  NearestTable nearest(palette);
  const auto pixels = srgb_pixels(screen);
  for (std::size_t i = 0; i < pixels.size(); ++i) picture.attributes[i] = nearest(pixels[i]);
  return picture;
}

}  // namespace scrtool

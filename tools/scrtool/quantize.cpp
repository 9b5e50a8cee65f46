#include "tools/scrtool/quantize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tools/scrtool/diffuse.h"
#include "tools/scrtool/display_grid.h"
#include "tools/scrtool/mix_hull.h"
#include "tools/scrtool/nearest_colours.h"
#include "tools/scrtool/palette_search.h"

namespace scrtool {
namespace {

constexpr int candidates = 64;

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

// The smallest CIEDE2000 difference between display colour j and a chosen colour but one.
float distance_to_chosen(const std::vector<int>& chosen, int j, int without = -1) {
  const auto& d = display_distances();
  float best = std::numeric_limits<float>::max();
  for (const int p : chosen) {
    if (p != without) best = std::min(best, d[j][p]);
  }
  return best;
}

// Puts the colour among the chosen after the first fixed ones: in place of the chosen colour
// (not one of those) whose loss costs least, each ask served by its nearest chosen colour,
// when 16 are chosen already.
void put_in(int colour, const std::array<double, 64>& ask, std::vector<int>& chosen,
            std::array<bool, 64>& in, std::size_t& fixed) {
  in[colour] = true;
  if (chosen.size() < 16) {
    chosen.insert(chosen.begin() + static_cast<std::ptrdiff_t>(fixed++), colour);
    return;
  }
  std::size_t cheapest_loss = fixed;
  double least = std::numeric_limits<double>::max();
  for (std::size_t k = fixed; k < chosen.size(); ++k) {
    double loss = 0;
    for (int j = 0; j < 64; ++j) {
      if (ask[j] > 0) {
        loss += ask[j] * (distance_to_chosen(chosen, j, chosen[k]) - distance_to_chosen(chosen, j));
      }
    }
    if (loss < least) {
      least = loss;
      cheapest_loss = k;
    }
  }
  in[chosen[cheapest_loss]] = false;
  std::swap(chosen[cheapest_loss], chosen[fixed]);
  chosen[fixed++] = colour;
}

// A colour asked for by a detail big enough to see (a few lamps' worth of pixels) that no
// chosen colour comes near would show in another hue: it takes the place of the chosen
// colour (not a required one, nor one so placed) whose loss costs least.
void keep_every_hue(const std::array<double, 64>& asks, const std::array<double, 64>& ask,
                    std::vector<int>& chosen, std::array<bool, 64>& in, std::size_t fixed) {
  constexpr float other_hue = 15;  // CIEDE2000
  double total = 0;
  for (const double a : asks) total += a;
  // Only details: a colour asked for by a wide area (a 2-D gradient asks for every colour)
  // is better shown by the mixes around it.
  while (fixed < chosen.size()) {
    int lost = -1;
    for (int j = 0; j < 64; ++j) {
      if (in[j] || asks[j] < total * 4e-4 || asks[j] > total * 1e-2 ||
          distance_to_chosen(chosen, j) <= other_hue) {
        continue;
      }
      if (lost < 0 || asks[j] > asks[lost]) lost = j;
    }
    if (lost < 0) return;
    put_in(lost, ask, chosen, in, fixed);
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

// The picture's most extreme colours towards each corner of the colour cube (but for a
// thousandth of it, stray pixels): mixes reach no further than the palette's extremes.
std::vector<Linear> extreme_pixels(const LinearImage& screen) {
  constexpr std::size_t sample_step = 7;
  std::vector<Linear> out;
  std::vector<std::pair<float, std::size_t>> along;
  for (int corner = 0; corner < 8; ++corner) {
    const float r = corner & 4 ? 1 : -1, g = corner & 2 ? 1 : -1, b = corner & 1 ? 1 : -1;
    along.clear();
    for (std::size_t i = 0; i < screen.pixels.size(); i += sample_step) {
      const Linear& c = screen.pixels[i];
      along.push_back({-(r * c.r + g * c.g + b * c.b), i});
    }
    if (along.empty()) break;
    // Ties are broken by the pixel's place, so that every build picks the same one.
    const auto at = along.begin() + static_cast<std::ptrdiff_t>(along.size() / 1000);
    std::nth_element(along.begin(), at, along.end());
    out.push_back(screen.pixels[at->second]);
  }
  return out;
}

int nearest_display_colour(const Linear& c) {
  const Lab lab = to_lab(c);
  return cheapest(std::array<bool, candidates>{},
                  [&](int d) { return ciede2000(lab, display_colours().lab[d]); })
      .first;
}

// The start with each extreme that its mixes cannot reach (within CIEDE2000 10) put in place
// of the colour whose loss costs least, counted by the pixels nearest each; the colours so
// put in are added to reached.
Palette with_reach(const Palette& start, const std::vector<Linear>& extremes,
                   const std::array<double, 64>& nearest, const std::vector<int>& must,
                   std::vector<int>& reached) {
  constexpr double unreached = 10;
  std::vector<int> chosen = must;
  std::array<bool, 64> in{};
  for (const int c : must) in[c] = true;
  for (const std::uint8_t c : start) {
    if (!in[c]) chosen.push_back(c);
    in[c] = true;
  }
  std::size_t fixed = must.size();
  for (const Linear& extreme : extremes) {
    std::array<Linear, 16> colours;
    for (std::size_t k = 0; k < 16; ++k) colours[k] = display_colours().linear[chosen[k]];
    const Linear mix = MixHull(colours).nearest_mix(extreme);
    const int colour = nearest_display_colour(extreme);
    if (in[colour] || ciede2000(to_lab(extreme), to_lab(mix)) <= unreached) continue;
    put_in(colour, nearest, chosen, in, fixed);
    reached.push_back(colour);
  }
  return arrange(chosen);
}

}  // namespace

Palette best_palette(const LinearImage& screen, Dither dither) {
  if (dither == Dither::none) return arrange(NearestColours(screen, 5).colours({}, 100));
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
  const std::vector<Linear> extreme = extreme_pixels(screen);
  std::vector<int> extremes;
  for (const Linear& c : extreme) extremes.push_back(nearest_display_colour(c));
  const Palette corners = arrange(serve_asks(ask, nearest, must));
  if (dither != Dither::floyd_steinberg) return corners;
  // Error diffusion starts from the colours that every region can be mixed from, from those
  // nearest the picture's own (quieter mixes), from those with the picture's extremes too
  // (mixes that reach them), and from the display's own palette (many small details).
  const NearestColours near(screen, 4);
  std::vector<int> reach = must;
  reach.insert(reach.end(), extremes.begin(), extremes.end());
  std::vector<Palette> starts = {corners, arrange(near.colours(must, 8)),
                                 arrange(near.colours(reach, 8)), default_palette};
  // Each start reaches the picture's extremes, and the search keeps the colours that do.
  std::vector<int> hues;
  for (Palette& start : starts) start = with_reach(start, extreme, nearest, must, hues);
  // The colours asked for, most first, for entries the dithering leaves idle.
  std::vector<int> asked;
  for (int c = 0; c < 64; ++c) {
    if (ask[c] > 0) asked.push_back(c);
  }
  std::stable_sort(asked.begin(), asked.end(), [&](int x, int y) { return ask[x] > ask[y]; });
  const Palette found = searched_palette(screen, starts, must, hues);
  const Palette kept =
      with_entries_in_use(screen, found, near, asked, colours_kept(found, must, hues));
  return arrange(std::vector<int>(kept.begin(), kept.end()));
}

ScrPicture map_to_palette(const LinearImage& screen, const Palette& palette, Dither dither) {
  if (dither == Dither::floyd_steinberg) {
    // The way of diffusing that suits a picture differs (dark pictures and screenshots
    // favour choosing by lightness, saturated ones and gradients by linear light).
    return diffused(screen, resample(screen, screen.width / 4, screen.height / 4), palette);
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

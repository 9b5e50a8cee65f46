#include "tools/scrtool/palette_search.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "tools/scrtool/diffuse.h"
#include "tools/scrtool/display_grid.h"
#include "tools/scrtool/quality.h"

namespace scrtool {
namespace {

// A copy of the screen that palettes are judged on: dithered (error diffusion not crossing
// the edges of its tiles, if it has any), then compared with the copy as seen.
class Judge {
 public:
  explicit Judge(LinearImage copy, int tile_width = 0, int tile_height = 0)
      : copy_(std::move(copy)),
        tile_width_(tile_width),
        tile_height_(tile_height),
        seen_(copy_),
        blocks_(lab_blocks(copy_)) {}
  double error(const Palette& palette, Diffusion how, ScrPicture* dithered = nullptr) const {
    ScrPicture out = diffuse(copy_, palette, how, tile_width_, tile_height_, &blocks_);
    const double e = seen_(out);
    if (dithered) *dithered = std::move(out);
    return e;
  }
  // How many pixels of the copy each entry takes in a dithering of it.
  std::array<int, 16> taken(const ScrPicture& dithered) const {
    std::array<int, 16> taken{};
    for (std::size_t i = 0; i < copy_.pixels.size(); ++i) ++taken[dithered.attributes[i] & 15];
    return taken;
  }
  int pixels() const { return copy_.width * copy_.height; }

 private:
  LinearImage copy_;
  int tile_width_, tile_height_;
  SampledSeenError seen_;
  std::vector<LabBlock> blocks_;
};

// n x n pieces of the screen at full size, one from the middle of each of n x n parts, side
// by side, of a quarter-size copy's size in all: the picture's fine detail and the
// dithering's grain at the scale they are seen, which a smaller copy smooths away.
Judge detail_judge(const LinearImage& screen) {
  constexpr int n = 4;
  const int w = screen.width / 4 / n, h = screen.height / 4 / n;
  LinearImage out{w * n, h * n, std::vector<Linear>(static_cast<std::size_t>(w * n) * (h * n))};
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int x0 = (2 * i + 1) * screen.width / (2 * n) - w / 2;
      const int y0 = (2 * j + 1) * screen.height / (2 * n) - h / 2;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) out.at(i * w + x, j * h + y) = screen.at(x0 + x, y0 + y);
      }
    }
  }
  return Judge(std::move(out), w, h);
}

int in_use(const std::array<int, 16>& taken) {
  return static_cast<int>(std::count_if(taken.begin(), taken.end(), [](int n) { return n > 0; }));
}

// The palette found so far on a judge's copy, with its dithering there, its error (each entry
// the dithering leaves idle counting as a hundredth more: an idle entry is wasted) and how
// many more palettes may be tried.
class Search {
 public:
  Search(const Judge& judge, int tries, const Palette& start, Diffusion how)
      : judge_(judge), left_(tries), how_(how) {
    error_ = counted(judge_.error(start, how_, &best_), best_);
  }
  // Keeps this palette if the picture looks better with it.
  bool better(const Palette& palette) {
    if (left_ == 0) return false;
    --left_;
    ScrPicture dithered;
    const double error = counted(judge_.error(palette, how_, &dithered), dithered);
    if (error >= error_) return false;
    best_ = std::move(dithered);
    error_ = error;
    return true;
  }
  bool tries_left() const { return left_ > 0; }
  const Palette& palette() const { return best_.palette; }
  Diffusion how() const { return how_; }

 private:
  double counted(double error, const ScrPicture& dithered) const {
    constexpr double idle_entry = 0.01;
    return error * (1 + idle_entry * (16 - in_use(judge_.taken(dithered))));
  }
  const Judge& judge_;
  int left_;
  Diffusion how_;
  double error_;
  ScrPicture best_;
};

bool holds(const Palette& palette, int colour) {
  return std::find(palette.begin(), palette.end(), colour) != palette.end();
}
bool holds(const std::vector<int>& colours, int colour) {
  return std::find(colours.begin(), colours.end(), colour) != colours.end();
}

// Each entry in turn tries its neighbours and takes the first that helps.
bool move_to_neighbours(Search& search, const std::vector<int>& fixed) {
  bool improved = false;
  for (int a = 0; a < 16 && search.tries_left(); ++a) {
    const Palette palette = search.palette();
    if (holds(fixed, palette[a])) continue;
    for (const int colour : Grid::neighbours(palette[a])) {
      if (holds(palette, colour)) continue;
      Palette next = palette;
      next[a] = static_cast<std::uint8_t>(colour);
      if (search.better(next)) {
        improved = true;
        break;
      }
    }
  }
  return improved;
}

// How many pixels of an image each entry takes, dithered in the way that its copy (half its
// size) shows suits it: for the screen, as map_to_palette dithers it.
std::array<int, 16> pixels_taken(const LinearImage& image, const LinearImage& choice_copy,
                                 const Palette& palette) {
  const ScrPicture dithered = diffused(image, choice_copy, palette);
  std::array<int, 16> taken{};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) ++taken[dithered.attributes[i] & 15];
  return taken;
}

// Puts entries that the dithering of an image leaves unused to use: each goes to the first of
// a few colours (the one its mixes would take most, then the neighbours of the colours most
// used, then the colours most asked for) with which the whole picture looks no more than a
// little worse, all such changes taken together, and the dithering uses more entries than
// before (or, if shuffling, as many and this one), trying at most so many ditherings of the
// image and a few dozen of the whole copy.
struct Idle {
  const Judge& whole;
  const NearestColours& near;
  const std::vector<int>& asked;
  const std::vector<int>& fixed;

  Palette put_to_use(const LinearImage& image, const LinearImage& choice_copy, Palette palette,
                     int ditherings, bool shuffling) const {
    constexpr std::size_t picks = 12;
    constexpr int passes = 2;
    constexpr double little = 0.05;
    int copies = 16;
    const Diffusion how = best_diffusion(choice_copy, palette);
    const double worst = whole.error(palette, how) * (1 + little);
    std::array<int, 16> taken = pixels_taken(image, choice_copy, palette);
    for (int pass = 0; pass < passes; ++pass) {
      for (int a = 0; a < 16 && ditherings > 0 && in_use(taken) < 16; ++a) {
        if (taken[a] > 0 || holds(fixed, palette[a])) continue;
        for (const int colour : candidates(palette, taken, a, picks)) {
          if (ditherings == 0 || copies == 0) break;
          --copies;
          Palette next = palette;
          next[a] = static_cast<std::uint8_t>(colour);
          ScrPicture dithered;
          if (whole.error(next, how, &dithered) > worst || whole.taken(dithered)[a] == 0) continue;
          --ditherings;
          const std::array<int, 16> now = pixels_taken(image, choice_copy, next);
          if (in_use(now) > in_use(taken) ||
              (shuffling && now[a] > 0 && in_use(now) == in_use(taken))) {
            palette = next;
            taken = now;
            break;
          }
        }
      }
    }
    return palette;
  }

  std::vector<int> candidates(const Palette& palette, const std::array<int, 16>& taken, int entry,
                              std::size_t picks) const {
    std::vector<int> colours;
    auto add = [&](int colour) {
      if (colours.size() < picks && !holds(palette, colour) && !holds(colours, colour)) {
        colours.push_back(colour);
      }
    };
    if (const int most = near.most_taken(palette, entry); most >= 0) add(most);
    std::array<int, 16> by_use;
    for (int k = 0; k < 16; ++k) by_use[k] = k;
    std::stable_sort(by_use.begin(), by_use.end(),
                     [&](int x, int y) { return taken[x] > taken[y]; });
    for (const int k : by_use) {
      for (const int colour : Grid::neighbours(palette[k])) add(colour);
    }
    for (const int colour : asked) add(colour);
    return colours;
  }
};

}  // namespace

Palette with_entries_in_use(const LinearImage& screen, Palette palette, const NearestColours& near,
                            const std::vector<int>& asked, const std::vector<int>& fixed) {
  const LinearImage half = resample(screen, screen.width / 2, screen.height / 2);
  const LinearImage quarter = resample(screen, screen.width / 4, screen.height / 4);
  const Judge whole(quarter);
  // An entry that the quarter-size copy uses often the screen uses too.
  ScrPicture copy;
  whole.error(palette, best_diffusion(quarter, palette), &copy);
  const std::array<int, 16> often = whole.taken(copy);
  // Nor is there a use for many idle entries when the picture asks for no more colours than
  // are in use (a pastel, a two-colour card); a gradient that asks for more puts them to use.
  constexpr int few = 6;
  const auto used = static_cast<std::size_t>(in_use(often));
  if (std::all_of(often.begin(), often.end(), [&](int n) { return n * 100 >= whole.pixels(); }) ||
      (16 - used > few && asked.size() <= used)) {
    return palette;
  }
  // Looked for on the half-size copy, which is quicker and uses entries much as the screen
  // does (colours may change places between entries on the way).
  const Idle idle{whole, near, asked, fixed};
  return idle.put_to_use(half, quarter, palette, 12, true);
}

std::vector<int> colours_kept(const Palette& palette, const std::vector<int>& fixed,
                              const std::vector<int>& hues) {
  constexpr double other_hue = 15;
  std::vector<int> kept = fixed;
  const auto& lab = display_colours().lab;
  for (const int hue : hues) {
    int nearest = palette[0];
    for (const int c : palette) {
      if (ciede2000(lab[hue], lab[c]) < ciede2000(lab[hue], lab[nearest])) nearest = c;
    }
    if (ciede2000(lab[hue], lab[nearest]) <= other_hue && !holds(kept, nearest)) {
      kept.push_back(nearest);
    }
  }
  return kept;
}

Palette searched_palette(const LinearImage& screen, const std::vector<Palette>& starts,
                         const std::vector<int>& fixed, const std::vector<int>& hues) {
  // Enough tries for the moves that count, few enough to stay quick.
  constexpr int moves = 28;
  const Judge whole(resample(screen, screen.width / 4, screen.height / 4));
  const Judge detail = detail_judge(screen);
  // The best start, judged on the whole picture and on its detail, diffused the first way;
  // then the best way of diffusing for it.
  auto error_of = [&](const Palette& palette, Diffusion how) {
    return whole.error(palette, how) + detail.error(palette, how);
  };
  Palette start = starts.front();
  double start_error = std::numeric_limits<double>::max();
  for (const Palette& palette : starts) {
    if (const double error = error_of(palette, diffusions[0]); error < start_error) {
      start_error = error;
      start = palette;
    }
  }
  Diffusion start_how = diffusions[0];
  for (auto how = diffusions.begin() + 1; how != diffusions.end(); ++how) {
    if (const double error = error_of(start, *how); error < start_error) {
      start_error = error;
      start_how = *how;
    }
  }
  // Moves judged on the whole picture only, which is quicker; what they found is kept if the
  // detail does not look worse for it.
  const std::vector<int> kept = colours_kept(start, fixed, hues);
  Search search(whole, moves, start, start_how);
  while (search.tries_left() && move_to_neighbours(search, kept)) {
  }
  Palette found = search.palette();
  if (found != start && error_of(found, search.how()) >= start_error) {
    found = start;
  }
  return found;
}

}  // namespace scrtool

/*
 * Scales images by area averaging, a line at a time, and lays them on the 640 x 350 screen.
 * plan_screen picks the part of the image shown and the rectangle it lands in; from these the
 * AreaScaler constructor works out weights per output sample and inverts them into weights per
 * input sample. Each added line is averaged along its length into line_, then added, weighted, to
 * the result rows or columns it reaches. The sums build up in out_, so each pixel must come just
 * once, and take comes last because it moves the result out.
 */
#include "tools/scrtool/resample.h"

#include <algorithm>
#include <cmath>

#include "tools/scrtool/picture_file.h"

namespace scrtool {
namespace {

// The screen's 640 x 350 pixels show 4:3, so each is 0.729 times as wide as it is tall.
constexpr double screen_aspect = 4.0 / 3.0;

// A crop that keeps less than this share of the image's width (or height) is told.
constexpr double share_kept_silently = 0.85;

}  // namespace

ScreenPlan plan_screen(int width, int height, Fit fit) {
  const double image_aspect = static_cast<double>(width) / height;
  ScreenPlan plan{{0, 0, static_cast<double>(width), static_cast<double>(height)},
                  0,
                  0,
                  screen_width,
                  screen_height};
  // A 640 x 350 image is a screen already (what to-png and the editor's capture write), shown
  // at 4:3 like any screen: it is taken pixel for pixel.
  if (width == screen_width && height == screen_height) fit = Fit::stretch;
  if (fit == Fit::crop) {
    if (image_aspect > screen_aspect) {
      // 1000 x 600 has aspect 1.667, so 800 columns are kept, from x = 100.
      plan.part.width = height * screen_aspect;
      plan.part.x = (width - plan.part.width) / 2;
    } else {
      plan.part.height = width / screen_aspect;
      plan.part.y = (height - plan.part.height) / 2;
    }
  } else if (fit == Fit::pad) {
    if (image_aspect > screen_aspect) {
      // 1400 x 700 has aspect 2, so it gets 233 rows from y = 58, the odd black row falling below.
      // The least of 1 keeps a very wide image from rounding to 0 rows, by which box_taps would
      // divide.
      plan.height =
          std::max(1, static_cast<int>(std::lround(screen_height * screen_aspect / image_aspect)));
      plan.y = (screen_height - plan.height) / 2;
    } else {
      plan.width =
          std::max(1, static_cast<int>(std::lround(screen_width * image_aspect / screen_aspect)));
      plan.x = (screen_width - plan.width) / 2;
    }
  }
  return plan;
}

std::string surprising_crop(const std::string& name, int width, int height) {
  const Region kept = plan_screen(width, height, Fit::crop).part;
  const bool sides = kept.width < width;
  // At most one direction is cut; when neither is, sides is false and the height's share is 1, so
  // there is no note. 1000 x 600 keeps 0.8 of its width and is told.
  if ((sides ? kept.width / width : kept.height / height) >= share_kept_silently) return "";
  // A tiny picture cut by less than a row or column loses none whole: every pixel still shows.
  if ((sides ? width - kept.width : height - kept.height) < 1) return "";
  const long kept_width = std::lround(kept.width), kept_height = std::lround(kept.height);
  const long first = std::lround(sides ? kept.x : kept.y);
  const long last = first + (sides ? kept_width : kept_height) - 1;
  return name + " is " + std::to_string(width) + " x " + std::to_string(height) +
         "; the 4:3 screen shows only its middle " + std::to_string(kept_width) + " x " +
         std::to_string(kept_height) + " (" + (sides ? "columns " : "rows ") +
         std::to_string(first) + " to " + std::to_string(last) + "); --fit pad shows all of it";
}

// Output i covers the input from lo to hi, and each input sample weighs by its overlap with that
// box. 5 inputs onto 2 outputs make boxes 2.5 long: the first weighs samples 0 to 2 by 0.4, 0.4,
// 0.2, the second samples 2 to 4 by 0.2, 0.4, 0.4.
std::vector<AreaScaler::Tap> AreaScaler::box_taps(double start, double length, int outputs) {
  std::vector<Tap> taps(outputs);
  const double step = length / outputs;
  for (int i = 0; i < outputs; ++i) {
    const double lo = start + i * step;
    const double hi = lo + step;
    Tap& tap = taps[i];
    tap.first = static_cast<int>(std::floor(lo));
    // A sample starting exactly at hi is left out; the max keeps one sample when lo and hi meet.
    const int last = std::max(tap.first, static_cast<int>(std::ceil(hi)) - 1);
    double total = 0;
    for (int s = tap.first; s <= last; ++s) {
      const double w = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
      tap.weights.push_back(static_cast<float>(std::max(w, 0.0)));
      total += std::max(w, 0.0);
    }
    // A box without length has no overlap to divide by, so it takes its first sample whole.
    if (total <= 0) {
      tap.weights.assign(1, 1.0f);
      total = 1;
    }
    for (float& w : tap.weights) w = static_cast<float>(w / total);
  }
  return taps;
}

// Inverts the taps in three passes: count each input's entries, one slot up; sum the counts into
// start; fill the entries. Box taps of 5 inputs onto 2 outputs give counts 1, 1, 2, 1, 1 and start
// 0, 1, 2, 4, 5, 6.
AreaScaler::Spread AreaScaler::spread_of(const std::vector<Tap>& taps, int inputs) {
  // A tap past the image's edge takes the edge's sample, as a whole-image average clamps.
  auto input_of = [&](const Tap& tap, std::size_t k) {
    return std::clamp(tap.first + static_cast<int>(k), 0, inputs - 1);
  };
  Spread spread;
  spread.start.assign(static_cast<std::size_t>(inputs) + 1, 0);
  for (const Tap& tap : taps) {
    for (std::size_t k = 0; k < tap.weights.size(); ++k) ++spread.start[input_of(tap, k) + 1];
  }
  for (int i = 0; i < inputs; ++i) spread.start[i + 1] += spread.start[i];
  spread.output.resize(spread.start.back());
  spread.weight.resize(spread.start.back());
  std::vector<std::size_t> next(spread.start.begin(), spread.start.end() - 1);
  for (std::size_t o = 0; o < taps.size(); ++o) {
    for (std::size_t k = 0; k < taps[o].weights.size(); ++k) {
      const std::size_t at = next[input_of(taps[o], k)]++;
      spread.output[at] = static_cast<int>(o);
      spread.weight[at] = taps[o].weights[k];
    }
  }
  return spread;
}

// Members are initialised in the order they are declared, so the taps must stay declared before
// the spreads built from them. width and height must be above 0, since box_taps divides by them.
AreaScaler::AreaScaler(int source_width, int source_height, const Region& part, int width,
                       int height)
    : source_width_(source_width),
      source_height_(source_height),
      across_(box_taps(part.x, part.width, width)),
      down_(box_taps(part.y, part.height, height)),
      spread_across_(spread_of(across_, source_width)),
      spread_down_(spread_of(down_, source_height)),
      out_{width, height, std::vector<Linear>(static_cast<std::size_t>(width) * height)} {}

// The range check comes first because start has just one entry more than there are rows; equal
// bounds mean that the row reaches no output.
bool AreaScaler::uses_row(int y) const {
  return y >= 0 && y < source_height_ && spread_down_.start[y] != spread_down_.start[y + 1];
}

bool AreaScaler::uses_column(int x) const {
  return x >= 0 && x < source_width_ && spread_across_.start[x] != spread_across_.start[x + 1];
}

// line_ = the line averaged along its length onto the result's samples of that direction.
void AreaScaler::gather(const std::vector<Tap>& taps, const Linear* line, int length) {
  line_.assign(taps.size(), Linear{});
  for (std::size_t o = 0; o < taps.size(); ++o) {
    const Tap& tap = taps[o];
    Linear sum;
    for (std::size_t k = 0; k < tap.weights.size(); ++k) {
      // Clamped as in spread_of, so that whole rows and row parts weigh the edges alike.
      const Linear& c = line[std::clamp(tap.first + static_cast<int>(k), 0, length - 1)];
      sum.r += c.r * tap.weights[k];
      sum.g += c.g * tap.weights[k];
      sum.b += c.b * tap.weights[k];
    }
    line_[o] = sum;
  }
}

// Adds line_ into the result's rows (or columns) that the input line at position reaches.
void AreaScaler::add_line_along(const Spread& spread, int position, bool row) {
  const std::size_t width = static_cast<std::size_t>(out_.width);
  for (std::size_t e = spread.start[position]; e < spread.start[position + 1]; ++e) {
    const std::size_t o = static_cast<std::size_t>(spread.output[e]);
    const float w = spread.weight[e];
    // Along a row the sums are side by side; along a column, a row apart.
    Linear* sum = row ? &out_.pixels[o * width] : &out_.pixels[o];
    const std::size_t stride = row ? 1 : width;
    for (const Linear& c : line_) {
      sum->r += c.r * w;
      sum->g += c.g * w;
      sum->b += c.b * w;
      sum += stride;
    }
  }
}

// The two weights multiply: a pixel weighing 0.4 across and 0.2 down adds 0.08 of its colour to
// that output pixel.
void AreaScaler::add_row(int y, const Linear* row) {
  if (!uses_row(y)) return;
  gather(across_, row, source_width_);
  add_line_along(spread_down_, y, true);
}

void AreaScaler::add_column(int x, const Linear* column) {
  if (!uses_column(x)) return;
  gather(down_, column, source_height_);
  add_line_along(spread_across_, x, false);
}

// gather needs a whole line, so here each pixel is sent to the outputs it reaches instead. line_
// is cleared for each part, and the parts of a row add up in out_.
void AreaScaler::add_row_part(int y, int x0, int step, const Linear* pixels, int count) {
  if (!uses_row(y)) return;
  line_.assign(across_.size(), Linear{});
  for (int i = 0; i < count; ++i) {
    const int x = x0 + i * step;
    if (x < 0 || x >= source_width_) break;
    const Linear& c = pixels[i];
    for (std::size_t e = spread_across_.start[x]; e < spread_across_.start[x + 1]; ++e) {
      Linear& sum = line_[spread_across_.output[e]];
      const float w = spread_across_.weight[e];
      sum.r += c.r * w;
      sum.g += c.g * w;
      sum.b += c.b * w;
    }
  }
  add_line_along(spread_down_, y, true);
}

LinearImage place_on_screen(const ScreenPlan& plan, LinearImage part) {
  // A part the size of the screen, as stretch and crop give, needs no black around it.
  if (plan.width == screen_width && plan.height == screen_height) return part;
  LinearImage screen{screen_width, screen_height,
                     std::vector<Linear>(static_cast<std::size_t>(screen_width) * screen_height)};
  for (int y = 0; y < plan.height; ++y) {
    for (int x = 0; x < plan.width; ++x) screen.at(plan.x + x, plan.y + y) = part.at(x, y);
  }
  return screen;
}

LinearImage fit_to_screen(const RgbImage& image, Fit fit) {
  const ScreenPlan plan = plan_screen(image.width, image.height, fit);
  AreaScaler scaler(image.width, image.height, plan.part, plan.width, plan.height);
  std::vector<Linear> row(static_cast<std::size_t>(image.width));
  const std::array<float, 256>& decode = srgb_decode_table();
  for (int y = 0; y < image.height; ++y) {
    if (!scaler.uses_row(y)) continue;
    const std::uint8_t* p = &image.rgb[static_cast<std::size_t>(y) * image.width * 3];
    for (Linear& c : row) {
      // Decoded to linear light before averaging, since the mean of sRGB values is not the mean of
      // the light.
      c = {decode[p[0]], decode[p[1]], decode[p[2]]};
      p += 3;
    }
    scaler.add_row(y, row.data());
  }
  return place_on_screen(plan, scaler.take());
}

LinearImage resample(const LinearImage& image, int width, int height) {
  AreaScaler scaler(image.width, image.height,
                    {0, 0, static_cast<double>(image.width), static_cast<double>(image.height)},
                    width, height);
  for (int y = 0; y < image.height; ++y) {
    scaler.add_row(y, &image.pixels[static_cast<std::size_t>(y) * image.width]);
  }
  return scaler.take();
}

}  // namespace scrtool

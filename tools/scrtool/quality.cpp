/*
 * Scores how far a 16-colour picture lies from a wanted image, averaging in linear light and only
 * then converting to CIELAB for the comparison. One path works on whole images: a picture is
 * turned into linear pixels, blurred, and compared pixel by pixel. The sampled path stores the
 * wanted image's local means once, then builds fresh area sums for each picture scored and visits
 * the same points in the same order.
 */
#include "tools/scrtool/quality.h"

#include <array>
#include <cmath>

#include "tools/scrtool/colour.h"

namespace scrtool {
namespace {

// With samples starting at 1, the 3 x 3 windows tile the image without overlap: x = 1 covers 0 to
// 2, x = 4 covers 3 to 5. The 7 x 7 windows do overlap.
constexpr int sample_step = 3;

// The sums of an image's colours over every rectangle from its top-left corner, so that the
// mean over any rectangle takes four look-ups. In double, which holds the sums of a screen
// exactly enough.
class AreaSums {
 public:
  template <typename Colour>
  AreaSums(int width, int height, Colour colour)
      : width_(width), height_(height), sums_(static_cast<std::size_t>(width + 1) * (height + 1)) {
    for (int y = 0; y < height; ++y) {
      std::array<double, 3> row{};
      for (int x = 0; x < width; ++x) {
        const Linear& c = colour(static_cast<std::size_t>(y) * width + x);
        row[0] += c.r;
        row[1] += c.g;
        row[2] += c.b;
        // Sums are stored one place right and down of their pixel, so row 0 and column 0 stay zero
        // and edge rectangles need no special case.
        const auto& above = at(x + 1, y);
        auto& here = at(x + 1, y + 1);
        for (int k = 0; k < 3; ++k) here[k] = above[k] + row[k];
      }
    }
  }
  // The mean over the (2 r + 1)^2 pixels around (x, y), fewer at the edges.
  Lab mean_around(int x, int y, int r) const {
    const int x0 = std::max(0, x - r), y0 = std::max(0, y - r);
    // x1 and y1 are exclusive. At (0, 0) with r = 1 the rectangle is 0 to 2 each way, so n is 4,
    // not 9.
    const int x1 = std::min(width_, x + r + 1), y1 = std::min(height_, y + r + 1);
    const auto &a = at(x0, y0), &b = at(x1, y0), &c = at(x0, y1), &d = at(x1, y1);
    const double n = static_cast<double>((x1 - x0) * (y1 - y0));
    // The strips above and to the left are subtracted; a, their overlap, was taken off twice and
    // is added back.
    auto mean = [&](int k) { return static_cast<float>((d[k] - b[k] - c[k] + a[k]) / n); };
    return to_lab({mean(0), mean(1), mean(2)});
  }

 private:
  std::array<double, 3>& at(int x, int y) {
    return sums_[static_cast<std::size_t>(y) * (width_ + 1) + x];
  }
  const std::array<double, 3>& at(int x, int y) const {
    return sums_[static_cast<std::size_t>(y) * (width_ + 1) + x];
  }
  int width_, height_;
  std::vector<std::array<double, 3>> sums_;
};

}  // namespace

LinearImage shown_screen(const ScrPicture& picture) {
  LinearImage screen{screen_width, screen_height,
                     std::vector<Linear>(static_cast<std::size_t>(screen_width) * screen_height)};
  for (std::size_t i = 0; i < picture.attributes.size(); ++i) {
    screen.pixels[i] = display_colours().linear[picture.palette[picture.attributes[i] & 15]];
  }
  return screen;
}

LinearImage seen_from_afar(const LinearImage& image) {
  const int w = image.width, h = image.height;
  LinearImage out{w, h, std::vector<Linear>(image.pixels.size())};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      out.at(x, y) =
          mean_around(w, h, x, y, [&](std::size_t i) -> const Linear& { return image.pixels[i]; });
    }
  }
  return out;
}

double mean_ciede2000(const LinearImage& wanted, const LinearImage& shown) {
  double total = 0;
  // Indexed by the wanted image, so shown must have at least as many pixels.
  for (std::size_t i = 0; i < wanted.pixels.size(); ++i) {
    total += ciede2000(to_lab(wanted.pixels[i]), to_lab(shown.pixels[i]));
  }
  return wanted.pixels.empty() ? 0 : total / static_cast<double>(wanted.pixels.size());
}

SampledSeenError::SampledSeenError(const LinearImage& wanted)
    : width_(wanted.width), height_(wanted.height) {
  const AreaSums sums(width_, height_,
                      [&](std::size_t i) -> const Linear& { return wanted.pixels[i]; });
  for (int y = 1; y < height_; y += sample_step) {
    for (int x = 1; x < width_; x += sample_step) {
      near_.push_back(sums.mean_around(x, y, 1));
      far_.push_back(sums.mean_around(x, y, 3));
    }
  }
}

double SampledSeenError::operator()(const ScrPicture& shown) const {
  const AreaSums sums(width_, height_, [&](std::size_t i) -> const Linear& {
    return display_colours().linear[shown.palette[shown.attributes[i] & 15]];
  });
  double total = 0;
  std::size_t k = 0;
  // These loops must match the constructor's, since k pairs each point with its stored means.
  for (int y = 1; y < height_; y += sample_step) {
    for (int x = 1; x < width_; x += sample_step, ++k) {
      total += ciede2000(near_[k], sums.mean_around(x, y, 1)) +
               2 * std::sqrt(lab_distance2(far_[k], sums.mean_around(x, y, 3)));
    }
  }
  // An image under 2 pixels wide or high has no sample points and scores 0.
  return near_.empty() ? 0 : total / static_cast<double>(near_.size());
}

}  // namespace scrtool

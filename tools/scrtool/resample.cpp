#include "tools/scrtool/resample.h"

#include <algorithm>
#include <cmath>

#include "tools/scrtool/picture_file.h"

namespace scrtool {
namespace {

// For each output sample, the input samples it covers and by how much.
struct Tap {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Tap> box_taps(double source_start, double source_length, int outputs) {
  std::vector<Tap> taps(outputs);
  const double step = source_length / outputs;
  for (int i = 0; i < outputs; ++i) {
    const double lo = source_start + i * step;
    const double hi = lo + step;
    Tap& tap = taps[i];
    tap.first = static_cast<int>(std::floor(lo));
    const int last = std::max(tap.first, static_cast<int>(std::ceil(hi)) - 1);
    double total = 0;
    for (int s = tap.first; s <= last; ++s) {
      const double w = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
      tap.weights.push_back(static_cast<float>(std::max(w, 0.0)));
      total += std::max(w, 0.0);
    }
    if (total <= 0) {
      tap.weights.assign(1, 1.0f);
      total = 1;
    }
    for (float& w : tap.weights) w = static_cast<float>(w / total);
  }
  return taps;
}

// Area-averages the source rectangle (in source pixels) onto an output of the given size.
template <typename Sample>
LinearImage average(int source_width, int source_height, Sample sample, double sx, double sy,
                    double sw, double sh, int width, int height) {
  const std::vector<Tap> across = box_taps(sx, sw, width);
  const std::vector<Tap> down = box_taps(sy, sh, height);
  // Rows first, into an intermediate of the output's width.
  LinearImage rows{width, source_height,
                   std::vector<Linear>(static_cast<std::size_t>(width) * source_height)};
  for (int y = 0; y < source_height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Tap& tap = across[x];
      Linear sum;
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const Linear c =
            sample(std::clamp(tap.first + static_cast<int>(k), 0, source_width - 1), y);
        sum.r += c.r * tap.weights[k];
        sum.g += c.g * tap.weights[k];
        sum.b += c.b * tap.weights[k];
      }
      rows.at(x, y) = sum;
    }
  }
  LinearImage out{width, height, std::vector<Linear>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    const Tap& tap = down[y];
    for (std::size_t k = 0; k < tap.weights.size(); ++k) {
      const int row = std::clamp(tap.first + static_cast<int>(k), 0, source_height - 1);
      const float w = tap.weights[k];
      for (int x = 0; x < width; ++x) {
        const Linear& c = rows.at(x, row);
        Linear& o = out.at(x, y);
        o.r += c.r * w;
        o.g += c.g * w;
        o.b += c.b * w;
      }
    }
  }
  return out;
}

}  // namespace

LinearImage fit_to_screen(const RgbImage& image, Fit fit) {
  // The screen's 640 x 350 pixels show 4:3, so each is 0.729 times as wide as it is tall.
  constexpr double screen_aspect = 4.0 / 3.0;
  const double image_aspect = static_cast<double>(image.width) / image.height;
  double sx = 0, sy = 0, sw = image.width, sh = image.height;
  int out_x = 0, out_y = 0, out_w = screen_width, out_h = screen_height;
  // A 640 x 350 image is a screen already (what to-png and the editor's capture write), shown
  // at 4:3 like any screen: it is taken pixel for pixel.
  if (image.width == screen_width && image.height == screen_height) fit = Fit::stretch;
  if (fit == Fit::crop) {
    if (image_aspect > screen_aspect) {
      sw = image.height * screen_aspect;
      sx = (image.width - sw) / 2;
    } else {
      sh = image.width / screen_aspect;
      sy = (image.height - sh) / 2;
    }
  } else if (fit == Fit::pad) {
    if (image_aspect > screen_aspect) {
      out_h =
          std::max(1, static_cast<int>(std::lround(screen_height * screen_aspect / image_aspect)));
      out_y = (screen_height - out_h) / 2;
    } else {
      out_w =
          std::max(1, static_cast<int>(std::lround(screen_width * image_aspect / screen_aspect)));
      out_x = (screen_width - out_w) / 2;
    }
  }
  auto sample = [&](int x, int y) {
    const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
    return Linear{srgb_to_linear(p[0]), srgb_to_linear(p[1]), srgb_to_linear(p[2])};
  };
  const LinearImage part = average(image.width, image.height, sample, sx, sy, sw, sh, out_w, out_h);
  if (out_w == screen_width && out_h == screen_height) return part;
  LinearImage screen{screen_width, screen_height,
                     std::vector<Linear>(static_cast<std::size_t>(screen_width) * screen_height)};
  for (int y = 0; y < out_h; ++y) {
    for (int x = 0; x < out_w; ++x) screen.at(out_x + x, out_y + y) = part.at(x, y);
  }
  return screen;
}

LinearImage resample(const LinearImage& image, int width, int height) {
  auto sample = [&](int x, int y) { return image.at(x, y); };
  return average(image.width, image.height, sample, 0, 0, image.width, image.height, width, height);
}

}  // namespace scrtool

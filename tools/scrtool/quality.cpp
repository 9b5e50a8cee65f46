#include "tools/scrtool/quality.h"

#include "tools/scrtool/colour.h"

namespace scrtool {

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
  for (std::size_t i = 0; i < wanted.pixels.size(); ++i) {
    total += ciede2000(to_lab(wanted.pixels[i]), to_lab(shown.pixels[i]));
  }
  return wanted.pixels.empty() ? 0 : total / static_cast<double>(wanted.pixels.size());
}

}  // namespace scrtool

#pragma once
#include <vector>

#include "tools/scrtool/colour.h"
#include "tools/scrtool/png_file.h"

namespace scrtool {

// An image in linear light, row by row.
struct LinearImage {
  int width = 0;
  int height = 0;
  std::vector<Linear> pixels;
  Linear& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const Linear& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

enum class Fit { stretch, crop, pad };

// The image scaled onto the 640 x 350 screen by area averaging in linear light. The screen
// shows 4:3, so a 4:3 image fills it undistorted; other shapes are stretched to it, cropped
// to 4:3 about the centre, or padded with black to 4:3 about the centre. An image of
// exactly 640 x 350 is a screen already and is taken pixel for pixel.
LinearImage fit_to_screen(const RgbImage& image, Fit fit);

// Area averaging of a linear image to another size.
LinearImage resample(const LinearImage& image, int width, int height);

}  // namespace scrtool

// Measures of how alike two 640 x 350 screens look to a person, for the quality bench only
// (they may use libm: nothing here is part of a conversion).
#pragma once
#include <vector>

#include "tools/scrtool/resample.h"

namespace bench {

struct Lab {
  double l, a, b;
};

// How far from the screen the viewer sits, as screen pixels per degree of visual angle
// across; a screen pixel is 640 / 350 * 3 / 4 times as tall as it is wide, as the 4:3
// monitor showed it.
struct Viewing {
  const char* name;
  double pixels_per_degree;
};
inline constexpr Viewing near_view{"near", 24};  // a 14-inch monitor at arm's length
inline constexpr Viewing far_view{"far", 48};    // the same from twice as far

// An image as the eye sees it at each viewing distance: its opponent channels (lightness,
// red-green, blue-yellow) blurred as the eye blurs them there, then taken back to CIELAB.
struct SeenImage {
  std::vector<Lab> near, far;
};
SeenImage seen_image(const scrtool::LinearImage& image);

// The mean CIELAB difference (delta E 1976) of two images so seen (a spatial extension of
// CIELAB).
double spatial_lab_error(const SeenImage& wanted, const SeenImage& shown, Viewing viewing);

// The structural similarity (1 alike, lower less so) of the CIELAB lightness of two images
// of this size as seen from afar.
double lightness_ssim_from_afar(const SeenImage& wanted, const SeenImage& shown, int width,
                                int height);

}  // namespace bench

#pragma once
#include "tools/scrtool/picture_file.h"
#include "tools/scrtool/resample.h"

namespace scrtool {

// The picture as the editor shows it, in linear light.
LinearImage shown_screen(const ScrPicture& picture);

// Each pixel the mean of the 3 x 3 pixels around it in linear light (fewer at the edges):
// what the eye sees of a dithered picture from a little way off.
LinearImage seen_from_afar(const LinearImage& image);

// The mean CIEDE2000 difference between two images of one size, pixel by pixel.
double mean_ciede2000(const LinearImage& wanted, const LinearImage& shown);

// The error as seen from a little way off: both averaged over 3 x 3 pixels, then compared.
inline double seen_error(const LinearImage& wanted, const LinearImage& shown) {
  return mean_ciede2000(seen_from_afar(wanted), seen_from_afar(shown));
}

}  // namespace scrtool

#pragma once
#include <array>
#include <cstdint>

#include "platform/palette.h"
#include "tools/scrtool/picture_file.h"
#include "tools/scrtool/resample.h"

namespace scrtool {

enum class Dither { none, floyd_steinberg, ordered };

using Palette = std::array<std::uint8_t, 16>;

inline constexpr Palette default_palette = platform::Palette::default_registers();

// The 16 of the 64 display colours that show this screen with the least total CIEDE2000
// error, each pixel taking its nearest: a greedy start, then swaps of one chosen colour for
// one unchosen while any swap lowers the error. Colours that the default palette holds keep
// their attribute there.
Palette best_palette(const LinearImage& screen);

// Each pixel mapped to an attribute of the palette.
ScrPicture map_to_palette(const LinearImage& screen, const Palette& palette, Dither dither);

// The mean CIEDE2000 difference between a screen and what a picture shows.
double mean_ciede2000(const LinearImage& screen, const ScrPicture& picture);

}  // namespace scrtool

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

// The 16 of the 64 display colours that show this screen best with this dithering, white and
// black among them where the picture has them.
// Without dithering: the least total CIEDE2000 error, each pixel taking its nearest.
// Ordered: colours that every region can be mixed from (each pixel asks for the corners of the
// cell of the display's colour grid that holds it, by how much of each a mix needs; the 16
// that serve those asks best are chosen).
// Error diffusion: the best, once the screen is dithered, of such colours, of those nearest the
// picture's colours (with and without its extremes) and of the display's own palette, each
// made to reach the picture's extremes, then bettered one colour at a time while that makes
// the dithered picture look nearer; entries the dithering leaves idle are put to use.
// Colours that the default palette holds keep their attribute there.
Palette best_palette(const LinearImage& screen, Dither dither);

// Each pixel mapped to an attribute of the palette.
// floyd_steinberg: error diffusion in linear light, serpentine, aimed at the colours the
// palette can mix, picking by linear light or by lightness as suits the picture.
// ordered: an 8 x 8 Bayer matrix choosing among a mix of palette colours whose mean is the
// pixel's colour.
ScrPicture map_to_palette(const LinearImage& screen, const Palette& palette, Dither dither);

}  // namespace scrtool

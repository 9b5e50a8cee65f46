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

// The 16 of the 64 display colours that show this screen best with this dithering.
// Without dithering: the least total CIEDE2000 error, each pixel taking its nearest. With
// dithering: colours that every region can be mixed from. Each pixel asks for the display
// colours around it (the corners of the cell of the display's colour grid that holds it, by
// how much of each a mix needs); the 16 that serve those asks best are chosen; then a few
// rounds of dithering with the palette and asking again where the mix falls short refine it.
// Colours that the default palette holds keep their attribute there.
Palette best_palette(const LinearImage& screen, Dither dither);

// Each pixel mapped to an attribute of the palette.
// floyd_steinberg: error diffusion in linear light, serpentine, the diffused error bounded
// so that it cannot pile up where the palette cannot follow. ordered: an 8 x 8 Bayer matrix
// choosing among a mix of palette colours whose mean is the pixel's colour.
ScrPicture map_to_palette(const LinearImage& screen, const Palette& palette, Dither dither);

}  // namespace scrtool

#pragma once
#include <vector>

#include "tools/scrtool/nearest_colours.h"
#include "tools/scrtool/quantize.h"

namespace scrtool {

// The palette that shows the screen best once dithered by error diffusion: the best of these
// starts, each tried with each way of diffusing, then bettered one entry at a time, while
// moving an entry to a neighbouring display colour (a level up or down in one channel) makes
// the dithered screen look nearer to the picture (an entry left idle counting against it).
// The entries holding fixed colours stay, and those nearest each of the hues (each within
// CIEDE2000 15 of it). Judged on a quarter-size copy, which ranks palettes much as the screen
// does, and starts and outcome also on pieces of the screen at full size, in a bounded number
// of tries.
Palette searched_palette(const LinearImage& screen, const std::vector<Palette>& starts,
                         const std::vector<int>& fixed, const std::vector<int>& hues);

// The fixed colours and, for each hue, the palette's colour nearest it if within CIEDE2000 15:
// the colours that show those hues.
std::vector<int> colours_kept(const Palette& palette, const std::vector<int>& fixed,
                              const std::vector<int>& hues);

// The palette with the entries that error diffusion leaves unused (but those holding fixed
// colours) put to use where it can be had cheaply: each goes to the first of a few colours
// (the one its mixes would take most, the neighbours of the colours most used, the colours
// most asked for) with which the picture looks no more than a little worse, all such changes
// taken together, and the dithering uses more entries. Judged on a half-size copy, and only
// when a quarter-size copy leaves some entry rare.
Palette with_entries_in_use(const LinearImage& screen, Palette palette, const NearestColours& near,
                            const std::vector<int>& asked, const std::vector<int>& fixed);

}  // namespace scrtool

#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/scrtool/picture_file.h"
#include "tools/scrtool/png_file.h"

namespace scrtool {

// The display colour (0 to 63) that is exactly this 8-bit sRGB colour, or -1.
int display_colour_of(const Rgb& rgb);

// The palette an image brings as its own, if it is a picture of display colours: the palette
// record that to-png --indexed wrote (kept by editors that reorder or shrink the PNG's own
// palette), when it holds every colour of that palette; else an indexed PNG's own palette of
// at most 16 entries, all display colours, in its order (registers past its end keep the
// display's default colours). None for a palette with a colour seen through.
std::optional<PaletteRecord> own_palette(const ImageHeader& header);

// A 640 x 350 image of at most 16 colours, all display colours, as the picture it is: each
// pixel's colour exact, the registers the image's own (as own_palette, a longer palette's first
// 16 entries counting when no pixel uses the rest; or, for a longer palette or none, as an RGB or
// grey image has, the colours used, each where the default palette has it, the rest on the
// attributes left in the order they first appear). A pixel keeps its palette index as its attribute
// where the palette is in register order, so registers that repeat a colour stay apart; elsewhere
// it takes the first register of its colour. None when the image is not such a picture. colours:
// 0xRRGGBB of each pixel; indices: each pixel's palette index (or empty, for an image with no
// palette); opaque: whether no pixel is seen through.
std::optional<ScrPicture> exact_picture(const ImageHeader& header,
                                        const std::vector<std::uint32_t>& colours,
                                        const std::vector<std::uint8_t>& indices, bool opaque);

}  // namespace scrtool

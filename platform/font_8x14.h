#pragma once
#include <array>
#include <cstdint>

namespace platform {

// One character cell of the text font: 14 rows, bit 7 the leftmost pixel.
using Glyph8x14 = std::array<std::uint8_t, 14>;

// Indexed by code page 437 code.
extern const std::array<Glyph8x14, 256> font_8x14;

}  // namespace platform

#pragma once
#include <array>
#include <cstdint>

namespace platform {

inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 14;

// One character cell of the text font: 14 rows, bit 7 the leftmost pixel.
using Glyph8x14 = std::array<std::uint8_t, glyph_height>;

// Indexed by code page 437 code.
extern const std::array<Glyph8x14, 256> font_8x14;

}  // namespace platform

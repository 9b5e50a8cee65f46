#pragma once
#include <array>
#include <cstdint>

namespace platform {

inline constexpr int attribute_count = 16;
inline constexpr int display_colour_count = 64;

// The 16 palette registers of the 640 x 350 mode, each mapping an attribute to one of the
// 64 display colours.
struct Palette {
  std::array<std::uint8_t, attribute_count> registers = default_registers();

  static constexpr std::array<std::uint8_t, attribute_count> default_registers() {
    return {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  }
};

// 0xRRGGBB of a display colour: bits 0 to 2 are blue, green, red at two-thirds intensity,
// bits 3 to 5 the same at one-third.
constexpr std::uint32_t display_colour_rgb(std::uint8_t colour) {
  auto channel = [colour](int high, int low) -> std::uint32_t {
    return 0xAA * ((colour >> high) & 1) + 0x55 * ((colour >> low) & 1);
  };
  return channel(2, 5) << 16 | channel(1, 4) << 8 | channel(0, 3);
}

}  // namespace platform

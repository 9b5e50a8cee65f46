#pragma once
#include <array>
#include <cstdint>

namespace platform {

// Eight pixels of one display byte handled at once: a plane byte (bit 7 the leftmost pixel)
// against eight attribute bytes held in one 64-bit word (the leftmost pixel in the lowest
// byte).

// For each plane byte, its eight bits spread to the low bit of eight bytes, so that four
// planes combine into eight attributes with three shifts and ors.
constexpr std::array<std::uint64_t, 256> make_spread_table() {
  std::array<std::uint64_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    std::uint64_t spread = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (value & (0x80 >> bit)) spread |= std::uint64_t{1} << (8 * bit);
    }
    table[value] = spread;
  }
  return table;
}

inline constexpr auto spread_table = make_spread_table();

// The reverse: bit `plane` of eight attributes gathered into a plane byte. The multiply moves
// the low bit of byte i to bit 63 - i, and no two partial products meet in the top byte.
constexpr std::uint8_t gather_plane(std::uint64_t attributes, int plane) {
  const std::uint64_t bits = (attributes >> plane) & 0x0101010101010101u;
  return static_cast<std::uint8_t>((bits * 0x8040201008040201u) >> 56);
}

}  // namespace platform

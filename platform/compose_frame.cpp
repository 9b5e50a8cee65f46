/*
 * Turns the visible page into one colour per pixel, looking each attribute up in a table made from
 * the palette beforehand.
 */
#include <array>

#include "platform/ega_adapter.h"
#include "platform/plane_bits.h"

namespace platform {

void compose_frame(const EgaAdapter& adapter, std::span<std::uint32_t, frame_pixels> rgb) {
  if (adapter.mode != DisplayMode::graphics) {
    std::fill(rgb.begin(), rgb.end(), 0);
    return;
  }
  std::array<std::uint32_t, attribute_count> colours;
  for (int a = 0; a < attribute_count; ++a) {
    colours[a] = display_colour_rgb(adapter.palette.registers[a]);
  }
  const DisplayMemory& memory = adapter.memory;
  std::array<const std::uint8_t*, plane_slots> planes{};
  static const std::array<std::uint8_t, page_bytes> no_plane{};
  for (int p = 0; p < plane_slots; ++p) {
    planes[p] = memory.plane_data(p, adapter.visible_page);
    // With 64 KB, planes 2 and 3 come back null; zero bytes in their place keep attributes within
    // 0 to 3.
    if (!planes[p]) planes[p] = no_plane.data();
  }
  std::uint32_t* out = rgb.data();
  for (int offset = 0; offset < page_bytes; ++offset) {
    // For example, 0x80 in planes 0 and 2 alone gives the leftmost pixel, in the low byte, 1 | 4 =
    // 5.
    const std::uint64_t attributes =
        spread_table[planes[0][offset]] | spread_table[planes[1][offset]] << 1 |
        spread_table[planes[2][offset]] << 2 | spread_table[planes[3][offset]] << 3;
    for (int bit = 0; bit < 8; ++bit) *out++ = colours[(attributes >> (8 * bit)) & 0x0F];
  }
}

}  // namespace platform

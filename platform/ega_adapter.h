#pragma once
#include <cstdint>
#include <span>

#include "platform/display_memory.h"
#include "platform/palette.h"

namespace platform {

enum class DisplayMode { text, graphics };

// The emulated EGA-class adapter: display memory, palette registers, the mode and the two
// page registers (drawn on, shown).
struct EgaAdapter {
  explicit EgaAdapter(int kilobytes = 256) : memory(kilobytes) {}

  DisplayMemory memory;
  Palette palette;
  DisplayMode mode = DisplayMode::text;
  int active_page = 0;
  int visible_page = 0;

  // How many attributes the 640 x 350 mode offers with this much memory.
  int attribute_limit() const { return memory.plane_count() == 4 ? 16 : 4; }
};

inline constexpr int frame_pixels = screen_width * screen_height;

// Composes the visible screen as 0xRRGGBB pixels, row by row: the visible page through the
// palette in graphics mode, black in text mode (the program shows no text there).
void compose_frame(const EgaAdapter& adapter, std::span<std::uint32_t, frame_pixels> rgb);

}  // namespace platform

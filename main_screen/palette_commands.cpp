/*
 * Steps attribute 0 through display colours 0 to 63, or restores all 16 attributes from the loaded
 * record.
 */
#include "main_screen/main_screen.h"

namespace main_screen {

namespace {
constexpr int last_display_colour = 63;
}  // namespace

void palette_step(services::Services& sv, MainScreenState& state) {
  state.cycling_colour = static_cast<std::int16_t>(state.cycling_colour + 1);
  // After 63 comes 0.
  if (state.cycling_colour > last_display_colour) state.cycling_colour = 0;
  sv.set_palette(0, state.cycling_colour);
}

// The record needs at least 16 bytes, as indexing is unchecked. cycling_colour is kept, so the
// next step continues from it.
void palette_restore(services::Services& sv, const MainScreenState& state) {
  for (int a = 0; a < 16; ++a) {
    sv.set_palette(a, static_cast<std::uint8_t>(state.loaded_palette_record[a]));
  }
}

}  // namespace main_screen

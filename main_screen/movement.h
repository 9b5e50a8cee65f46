#pragma once
#include <cstdint>

#include "services/block_image.h"
#include "services/keys.h"

namespace main_screen {

// The main cursor's bounds: a 41 x 41 zoom block at the cursor always fits on the screen.
inline constexpr int main_cursor_min_x = 6;
inline constexpr int main_cursor_max_x = 599;
inline constexpr int main_cursor_min_y = 5;
inline constexpr int main_cursor_max_y = 309;
inline constexpr int main_cursor_step = 2;

// The cursor after an extended key: the movement table's change, then the four clamps in
// their order. Any other scan code moves nothing.
services::Point move_main_cursor(services::Point cursor, std::uint8_t scan_code);

// The zoom guard: ZOOM Edit Mode is refused right of x 590 and below y 292.
inline bool zoom_guard_admits(services::Point cursor) {
  return cursor.x <= 590 && cursor.y <= 292;
}

}  // namespace main_screen

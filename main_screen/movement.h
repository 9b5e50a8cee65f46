#pragma once
#include <cstdint>

#include "services/block_image.h"

namespace main_screen {

// The keypad keys' scan codes, as the BIOS gives them with NumLock off.
namespace scan {
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
}  // namespace scan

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

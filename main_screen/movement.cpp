#include "main_screen/movement.h"

namespace main_screen {

// The movement table: each keypad direction in steps of main_cursor_step pixels.
services::Point move_main_cursor(services::Point cursor, std::uint8_t scan_code) {
  if (const services::KeypadDirection* d = services::keypad_direction(scan_code)) {
    cursor.x += main_cursor_step * d->dx;
    cursor.y += main_cursor_step * d->dy;
  }
  if (cursor.x > main_cursor_max_x) cursor.x = main_cursor_max_x;
  if (cursor.x < main_cursor_min_x) cursor.x = main_cursor_min_x;
  if (cursor.y > main_cursor_max_y) cursor.y = main_cursor_max_y;
  if (cursor.y < main_cursor_min_y) cursor.y = main_cursor_min_y;
  return cursor;
}

}  // namespace main_screen

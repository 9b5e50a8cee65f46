#include "main_screen/movement.h"

#include <array>

namespace main_screen {
namespace {

struct Movement {
  std::uint8_t scan_code;
  int dx;
  int dy;
};

constexpr int s = main_cursor_step;
constexpr std::array<Movement, 8> movement_table = {{
    {scan::left, -s, 0},
    {scan::right, s, 0},
    {scan::up, 0, -s},
    {scan::down, 0, s},
    {scan::home, -s, -s},
    {scan::end, -s, s},
    {scan::page_up, s, -s},
    {scan::page_down, s, s},
}};

}  // namespace

services::Point move_main_cursor(services::Point cursor, std::uint8_t scan_code) {
  for (const Movement& m : movement_table) {
    if (m.scan_code == scan_code) {
      cursor.x += m.dx;
      cursor.y += m.dy;
      break;
    }
  }
  if (cursor.x > main_cursor_max_x) cursor.x = main_cursor_max_x;
  if (cursor.x < main_cursor_min_x) cursor.x = main_cursor_min_x;
  if (cursor.y > main_cursor_max_y) cursor.y = main_cursor_max_y;
  if (cursor.y < main_cursor_min_y) cursor.y = main_cursor_min_y;
  return cursor;
}

}  // namespace main_screen

/*
 * Steps the grid and pixel cursors together for one scan code, then holds each within its own
 * bounds.
 */
#include "zoom/zoom_movement.h"

#include "services/keys.h"
#include "zoom/zoom_state.h"

namespace zoom {

// The movement table: each keypad direction one cell on the grid and one block pixel.
ZoomCursors move_zoom_cursors(ZoomCursors c, std::uint8_t scan_code) {
  // A scan code without a direction gives null, so in-range cursors come back unchanged.
  if (const services::KeypadDirection* d = services::keypad_direction(scan_code)) {
    c.grid.x += cell_pitch * d->dx;
    c.grid.y += cell_pitch * d->dy;
    c.pixel.x += d->dx;
    c.pixel.y += d->dy;
  }
  // Both cursors must stop at the same edge: a step right from grid 424 and pixel 90 reaches 432
  // and 91, and both are pulled back.
  if (c.grid.x > grid_cursor_max_x) c.grid.x = grid_cursor_max_x;
  if (c.grid.x < grid_cursor_min_x) c.grid.x = grid_cursor_min_x;
  if (c.grid.y > grid_cursor_max_y) c.grid.y = grid_cursor_max_y;
  if (c.grid.y < grid_cursor_min_y) c.grid.y = grid_cursor_min_y;
  if (c.pixel.x < pixel_cursor_min) c.pixel.x = pixel_cursor_min;
  if (c.pixel.x > pixel_cursor_max) c.pixel.x = pixel_cursor_max;
  if (c.pixel.y > pixel_cursor_max) c.pixel.y = pixel_cursor_max;
  if (c.pixel.y < pixel_cursor_min) c.pixel.y = pixel_cursor_min;
  return c;
}

}  // namespace zoom

#pragma once
#include <cstdint>

#include "services/block_image.h"
#include "zoom/zoom_layout.h"

namespace zoom {

// The cursors' bounds: the first and the last cell, the first and the last block pixel of
// the full-size copy (which starts as far right as down).
inline constexpr int grid_cursor_min_x = grid_left + grid_cursor_offset;               // 104
inline constexpr int grid_cursor_max_x = grid_cursor_min_x + cell_pitch * block_last;  // 424
inline constexpr int grid_cursor_min_y = grid_top + grid_cursor_offset;                // 8
inline constexpr int grid_cursor_max_y = grid_cursor_min_y + cell_pitch * block_last;  // 328
static_assert(full_size_copy.x == full_size_copy.y);
inline constexpr int pixel_cursor_min = full_size_copy.x;      // 50
inline constexpr int pixel_cursor_max = full_size_copy_end.x;  // 90

struct ZoomCursors {
  services::Point grid;
  services::Point pixel;
  friend bool operator==(const ZoomCursors&, const ZoomCursors&) = default;
};

// Both cursors after an extended key: one cell and one pixel in the key's direction, then the
// eight clamps in their order, so the two always designate the same block pixel.
ZoomCursors move_zoom_cursors(ZoomCursors cursors, std::uint8_t scan_code);

}  // namespace zoom

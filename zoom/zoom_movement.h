#pragma once
#include <cstdint>

#include "services/block_image.h"

namespace zoom {

inline constexpr int grid_cursor_min_x = 104;
inline constexpr int grid_cursor_max_x = 424;
inline constexpr int grid_cursor_min_y = 8;
inline constexpr int grid_cursor_max_y = 328;
inline constexpr int pixel_cursor_min = 50;
inline constexpr int pixel_cursor_max = 90;

struct ZoomCursors {
  services::Point grid;
  services::Point pixel;
  friend bool operator==(const ZoomCursors&, const ZoomCursors&) = default;
};

// Both cursors after an extended key: one cell and one pixel in the key's direction, then the
// eight clamps in their order, so the two always designate the same block pixel.
ZoomCursors move_zoom_cursors(ZoomCursors cursors, std::uint8_t scan_code);

}  // namespace zoom

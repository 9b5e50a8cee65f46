#pragma once
#include "services/block_image.h"
#include "zoom/zoom_state.h"

namespace zoom {

// Where ZOOM Edit Mode draws on page 1: the full-size copy of the block at the top left, and
// right of it the zoom grid, one cell of cell_pitch pixels per block pixel.
inline constexpr int block_last = zoom_block_size - 1;

// The full-size copy: block pixel (i, j) stands at (50 + i, 50 + j).
inline constexpr services::Point full_size_copy{50, 50};
inline constexpr services::Point full_size_copy_end{full_size_copy.x + block_last,
                                                    full_size_copy.y + block_last};

// The grid lines: one every cell_pitch pixels from the top-left line, so cell (i, j) lies
// between lines i and i + 1 across and j and j + 1 down.
inline constexpr int grid_left = 100;
inline constexpr int grid_top = 4;
inline constexpr int grid_right = grid_left + cell_pitch * zoom_block_size;  // 428
inline constexpr int grid_bottom = grid_top + cell_pitch * zoom_block_size;  // 332
// The vertical lines are drawn while x is at most this, one pitch past the last line; no line
// falls between, so the grid still ends at grid_right.
inline constexpr int vertical_lines_limit_x = 432;
static_assert(vertical_lines_limit_x < grid_right + cell_pitch);

// A point inside the first cell, where the fill of each cell starts.
inline constexpr services::Point first_cell_fill_start{grid_left + 2, grid_top + 2};
// The grid cursor stands in its cell at this offset from the cell's top-left line.
inline constexpr int grid_cursor_offset = 4;

// The cursors at each entry: block pixel (20, 21), just below the block's centre.
inline constexpr services::Point pixel_cursor_start{full_size_copy.x + 20, full_size_copy.y + 21};
inline constexpr services::Point grid_cursor_start{
    grid_left + grid_cursor_offset + cell_pitch * (pixel_cursor_start.x - full_size_copy.x),
    grid_top + grid_cursor_offset + cell_pitch*(pixel_cursor_start.y - full_size_copy.y)};
static_assert(grid_cursor_start.x == 264 && grid_cursor_start.y == 176);

// The box glyph of the grid cursor is 7 x 7: its top-left corner is 3 pixels up and left of
// the cursor, so it covers the cell's interior.
inline constexpr int box_glyph_reach = 3;

// After the grid-line attribute the painting colour skips to the next one.
inline constexpr int colour_after_grid_line = grid_line_attribute + 1;

}  // namespace zoom

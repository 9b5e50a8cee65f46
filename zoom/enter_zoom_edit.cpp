/*
 * Sets up ZOOM Edit Mode for a block of the main screen and sees it through to its end. The block
 * is drawn full size, its pixels go one by one into a scratch record file, and the grid's cells
 * are then filled by reading them back. Storing and filling are tied only by the record counter
 * and the file, so both must walk row by row, left to right. The edit loop's result then decides
 * between saving and discarding.
 */
#include <string_view>

#include "zoom/zoom_edit.h"
#include "zoom/zoom_layout.h"

namespace zoom {
namespace {

constexpr const char* zoom_scratch_file = "zoom";
constexpr int zoom_file_number = 1;

void open_zoom_scratch_file(services::Services& sv, ZoomEditorState& state) {
  state.record_counter = 1;
  sv.open_record_file(zoom_scratch_file, zoom_file_number, 1);
}

}  // namespace

void enter_zoom_edit(services::Services& sv, ZoomEditorState& state, services::Point at) {
  // Captured first, since the mode change and the clearing below would take the main screen's
  // pixels out of reach.
  state.zoom_block = sv.capture_block(at, {at.x + block_last, at.y + block_last});
  sv.set_graphics_mode(1, 1);
  sv.clear_screen();
  sv.set_colors(grid_line_attribute);
  // Must be drawn before store_zoom_block, which reads the pixels off the screen and not from
  // zoom_block.
  sv.put_block(full_size_copy, state.zoom_block, services::PutMode::replace);
  for (int y = grid_top; y <= grid_bottom; y += cell_pitch) {
    sv.draw_line({grid_left, y}, {grid_right, y});
  }
  for (int x = grid_left; x <= vertical_lines_limit_x; x += cell_pitch) {
    sv.draw_line({x, grid_top}, {x, grid_bottom});
  }
  state.pixel_cursor = pixel_cursor_start;
  open_zoom_scratch_file(sv, state);
  store_zoom_block(sv, state);
  // Storing closed the file and left the counter past the last record, so filling needs both set
  // back to the start.
  open_zoom_scratch_file(sv, state);
  fill_zoom_grid(sv, state);
  state.grid_cursor = grid_cursor_start;
  state.pen_mode = pen_up_mode;
}

// The full-size copy, row by row, one attribute per record.
void store_zoom_block(services::Services& sv, ZoomEditorState& state) {
  for (int y = full_size_copy.y; y <= full_size_copy_end.y; ++y) {
    for (int x = full_size_copy.x; x <= full_size_copy_end.x; ++x) {
      const char attribute = static_cast<char>(sv.read_pixel({x, y}));
      sv.store_record_buffer(zoom_file_number, std::string_view(&attribute, 1));
      sv.write_record(zoom_file_number, state.record_counter);
      ++state.record_counter;
    }
  }
  sv.close_file();
}

// Each cell filled from its record; a pixel of the grid-line attribute shows as 0, since a
// cell filled with the border attribute would merge with the grid.
void fill_zoom_grid(services::Services& sv, ZoomEditorState& state) {
  for (int y = first_cell_fill_start.y; y <= grid_bottom; y += cell_pitch) {
    for (int x = first_cell_fill_start.x; x <= grid_right; x += cell_pitch) {
      sv.read_record(zoom_file_number, state.record_counter);
      ++state.record_counter;
      // Through an unsigned byte, because a plain char may be signed and would turn 128 and above
      // negative.
      const int a = static_cast<std::uint8_t>(sv.record_buffer(zoom_file_number)[0]);
      sv.fill_region({x, y}, a == grid_line_attribute ? 0 : a, grid_line_attribute);
    }
  }
  sv.close_file();
}

void run_zoom_edit_mode(services::Services& sv, ZoomEditorState& state,
                        const services::BlockImage& box_glyph, services::Point main_cursor) {
  enter_zoom_edit(sv, state, main_cursor);
  if (zoom_edit_loop(sv, state, box_glyph) == ZoomExit::save) {
    save_zoom_edit(sv, state, main_cursor);
  } else {
    discard_zoom_edit(sv, state, main_cursor);
  }
}

}  // namespace zoom

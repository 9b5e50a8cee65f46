#include <string>

#include "zoom/zoom_edit.h"

namespace zoom {
namespace {

constexpr const char* zoom_scratch_file = "zoom";
constexpr int zoom_file_number = 1;
constexpr services::Point full_size_copy{50, 50};
constexpr int grid_left = 100;
constexpr int grid_top = 4;
constexpr int grid_right = 428;
constexpr int grid_bottom = 332;

void open_zoom_scratch_file(services::Services& sv, ZoomEditorState& state) {
  state.record_counter = 1;
  sv.open_record_file(zoom_scratch_file, zoom_file_number, 1);
}

}  // namespace

void enter_zoom_edit(services::Services& sv, ZoomEditorState& state, services::Point at) {
  state.zoom_block = sv.capture_block(at, {at.x + zoom_block_size - 1, at.y + zoom_block_size - 1});
  sv.set_graphics_mode(1, 1);
  sv.clear_screen();
  sv.set_colors(grid_line_attribute);
  sv.put_block(full_size_copy, state.zoom_block, services::PutMode::replace);
  for (int y = grid_top; y <= grid_bottom; y += cell_pitch) {
    sv.draw_line({grid_left, y}, {grid_right, y});
  }
  for (int x = grid_left; x <= 432; x += cell_pitch) sv.draw_line({x, grid_top}, {x, grid_bottom});
  state.pixel_cursor = {70, 71};
  open_zoom_scratch_file(sv, state);
  store_zoom_block(sv, state);
  open_zoom_scratch_file(sv, state);
  fill_zoom_grid(sv, state);
  state.grid_cursor = {264, 176};
  state.pen_mode = pen_up_mode;
}

// The full-size copy, row by row, one attribute per record.
void store_zoom_block(services::Services& sv, ZoomEditorState& state) {
  for (int y = 50; y <= 90; ++y) {
    for (int x = 50; x <= 90; ++x) {
      const int attribute = sv.read_pixel({x, y});
      sv.store_record_buffer(zoom_file_number, std::string(1, static_cast<char>(attribute)));
      sv.write_record(zoom_file_number, state.record_counter);
      ++state.record_counter;
    }
  }
  sv.close_file();
}

// Each cell filled from its record; a pixel of the grid-line attribute shows as 0, since a
// cell filled with the border attribute would merge with the grid.
void fill_zoom_grid(services::Services& sv, ZoomEditorState& state) {
  for (int y = 6; y <= grid_bottom; y += cell_pitch) {
    for (int x = 102; x <= grid_right; x += cell_pitch) {
      sv.read_record(zoom_file_number, state.record_counter);
      ++state.record_counter;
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

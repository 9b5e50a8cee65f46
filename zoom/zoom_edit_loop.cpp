/*
 * Runs the editor's keyboard loop and draws its feedback. Extended keys move both cursors, then
 * flash the box or paint, depending on the pen mode. Ordinary keys adjust colour or pen mode and
 * then paint, or end the loop. The results stay in the caller's state.
 */
#include "services/keys.h"
#include "zoom/zoom_edit.h"
#include "zoom/zoom_layout.h"
#include "zoom/zoom_movement.h"

namespace zoom {
namespace {

constexpr int last_attribute = 15;

}  // namespace

void paint_at_cursor(services::Services& sv, const ZoomEditorState& state) {
  sv.fill_region(state.grid_cursor, state.painting_colour, grid_line_attribute);
  sv.plot_pixel(state.pixel_cursor, state.painting_colour);
}

void flash_grid_cursor(services::Services& sv, const ZoomEditorState& state,
                       const services::BlockImage& box_glyph) {
  const services::Point corner{state.grid_cursor.x - box_glyph_reach,
                               state.grid_cursor.y - box_glyph_reach};
  // Exclusive-or drawing twice at one corner restores the pixels beneath, so the flash leaves the
  // grid unchanged.
  sv.put_block(corner, box_glyph, services::PutMode::exclusive_or);
  sv.hold_frame(box_visible_ms);
  sv.put_block(corner, box_glyph, services::PutMode::exclusive_or);
}

ZoomExit zoom_edit_loop(services::Services& sv, ZoomEditorState& state,
                        const services::BlockImage& box_glyph) {
  while (true) {
    std::string key;
    while (key.empty()) key = sv.read_key();

    if (key[0] == '\0') {
      const auto scan_code = static_cast<std::uint8_t>(key.size() > 1 ? key[1] : 0);
      const ZoomCursors moved =
          move_zoom_cursors({state.grid_cursor, state.pixel_cursor}, scan_code);
      state.grid_cursor = moved.grid;
      state.pixel_cursor = moved.pixel;
      if (state.pen_mode == pen_up_mode) {
        flash_grid_cursor(sv, state, box_glyph);
      } else {
        paint_at_cursor(sv, state);
      }
      continue;
    }

    if (services::is_letter_key(key, 'b')) state.pen_mode = pen_down_mode;
    if (services::is_letter_key(key, 'c')) {
      ++state.painting_colour;
      // Wraps 15 to 0; from 7 the increment gives 8, which the next test turns into 9.
      if (state.painting_colour > last_attribute) state.painting_colour = 0;
    }
    // Made for every ordinary key: the painting colour never takes the grid-line attribute.
    if (state.painting_colour == grid_line_attribute) {
      state.painting_colour = colour_after_grid_line;
    }
    if (services::is_letter_key(key, 'f')) {
      // Samples the same spot one cell to the right, x 272 for a cursor at 264; the paint below
      // then puts that colour into the current cell.
      state.painting_colour =
          sv.read_pixel({state.grid_cursor.x + cell_pitch, state.grid_cursor.y});
    }
    if (services::is_letter_key(key, 's')) return ZoomExit::save;
    if (services::is_letter_key(key, 'l')) return ZoomExit::discard;
    // Lifts the pen for later moves only: this key still paints the current cell below.
    if (services::is_letter_key(key, 'j')) state.pen_mode = pen_up_mode;
    paint_at_cursor(sv, state);
  }
}

}  // namespace zoom

/*
 * Leaves ZOOM Edit Mode by switching the graphics mode back and putting zoom_block at the main
 * cursor; saving first refreshes it.
 */
#include "zoom/zoom_edit.h"
#include "zoom/zoom_layout.h"

namespace zoom {

void save_zoom_edit(services::Services& sv, ZoomEditorState& state, services::Point main_cursor) {
  // Captured before the mode changes, while the edited copy can still be read.
  state.zoom_block = sv.capture_block(full_size_copy, full_size_copy_end);
  sv.set_graphics_mode(0, 0);
  sv.put_block(main_cursor, state.zoom_block, services::PutMode::replace);
}

void discard_zoom_edit(services::Services& sv, const ZoomEditorState& state,
                       services::Point main_cursor) {
  sv.set_graphics_mode(0, 0);
  sv.put_block(main_cursor, state.zoom_block, services::PutMode::replace);
}

}  // namespace zoom

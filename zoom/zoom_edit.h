#pragma once
#include "services/services.h"
#include "zoom/zoom_state.h"

namespace zoom {

// How long the box glyph stays on view in each flash, where a window shows it.
inline constexpr int box_visible_ms = 90;

// One stay in ZOOM Edit Mode for the block at the main cursor: set-up, the edit loop and the
// way out by S or L. It returns with page 0 drawn and shown, for the main screen's key poll.
void run_zoom_edit_mode(services::Services& sv, ZoomEditorState& state,
                        const services::BlockImage& box_glyph, services::Point main_cursor);

void enter_zoom_edit(services::Services& sv, ZoomEditorState& state, services::Point main_cursor);
void store_zoom_block(services::Services& sv, ZoomEditorState& state);
void fill_zoom_grid(services::Services& sv, ZoomEditorState& state);

enum class ZoomExit { save, discard };
// Returns when the user presses S or L.
ZoomExit zoom_edit_loop(services::Services& sv, ZoomEditorState& state,
                        const services::BlockImage& box_glyph);
void paint_at_cursor(services::Services& sv, const ZoomEditorState& state);
void flash_grid_cursor(services::Services& sv, const ZoomEditorState& state,
                       const services::BlockImage& box_glyph);

void save_zoom_edit(services::Services& sv, ZoomEditorState& state, services::Point main_cursor);
void discard_zoom_edit(services::Services& sv, const ZoomEditorState& state,
                       services::Point main_cursor);

}  // namespace zoom

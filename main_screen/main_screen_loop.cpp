/*
 * Runs the main screen's keys: a pass flashes the cross-hair if due, reads one key, then moves the
 * cursor or runs a command. The cursor and last key live in the caller's state, so they are still
 * there when an admitted zoom returns.
 */
#include "main_screen/main_screen.h"
#include "main_screen/movement.h"
#include "services/keys.h"

namespace main_screen {

using services::PutMode;

// Two exclusive-or puts in a row: page 0 holds the bare picture again afterwards.
void flash_cursor(services::Services& sv, const MainScreenState& state,
                  const services::BlockImage& cross_hair_glyph) {
  sv.put_block(state.main_cursor, cross_hair_glyph, PutMode::exclusive_or);
  sv.hold_frame(cursor_visible_ms);
  sv.put_block(state.main_cursor, cross_hair_glyph, PutMode::exclusive_or);
}

void main_screen_loop(services::Services& sv, MainScreenState& state,
                      const services::BlockImage& cross_hair_glyph, Entry entry) {
  bool flash = entry == Entry::cursor_flash;
  while (true) {
    if (flash) flash_cursor(sv, state, cross_hair_glyph);
    // Flashing is the default for the next pass; the commands that clear this go straight to the
    // next key read.
    flash = true;
    state.last_key = sv.read_key();
    const std::string& key = state.last_key;
    if (key.empty()) continue;
    // An extended key is a zero byte followed by its scan code; a lone zero byte counts as code 0.
    if (key[0] == '\0') {
      const auto scan_code = static_cast<std::uint8_t>(key.size() > 1 ? key[1] : 0);
      state.main_cursor = move_main_cursor(state.main_cursor, scan_code);
      continue;
    }
    if (services::is_letter_key(key, 'g')) {
      exit_main_screen(sv);
    } else if (services::is_letter_key(key, 'p')) {
      palette_step(sv, state);
      flash = false;
    } else if (services::is_letter_key(key, 'r')) {
      palette_restore(sv, state);
      flash = false;
    } else if (services::is_letter_key(key, 'h')) {
      show_help_screen(sv);
      flash = false;
    } else if (services::is_letter_key(key, 'z')) {
      // The limits are inclusive: (590, 292) returns to the caller, (592, 292) beeps and stays.
      if (zoom_guard_admits(state.main_cursor)) return;
      sv.beep();
      flash = false;
    } else if (services::is_letter_key(key, 'w')) {
      show_save_reminder(sv, state, cross_hair_glyph);
    }
  }
}

}  // namespace main_screen

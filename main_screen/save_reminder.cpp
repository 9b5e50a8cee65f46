/*
 * Shows a save notice in place of the picture, restores the picture for capture, then ends the
 * program on G.
 */
#include "main_screen/main_screen.h"
#include "services/keys.h"

namespace main_screen {

void show_save_reminder(services::Services& sv, MainScreenState& state,
                        const services::BlockImage& cross_hair_glyph) {
  flash_cursor(sv, state, cross_hair_glyph);
  // Must come before the clear, as the picture is later restored from page 1.
  sv.copy_page(0, 1);
  sv.clear_screen();
  sv.print_line("You Must save your screen now! Press any key to return then press the");
  sv.print_line("Left Shift twice. After the screen has been saved. Press <G> to exit.");
  // The key that ends this wait is dropped, so G here only brings the picture back.
  while (sv.read_key().empty()) {
  }
  sv.copy_page(1, 0);
  // The exit-only wait: the bare picture stays on the screen for the capture.
  while (true) {
    state.last_key = sv.read_key();
    if (services::is_letter_key(state.last_key, 'g')) {
      sv.set_text_mode();
      sv.end_program();
    }
  }
}

void exit_main_screen(services::Services& sv) {
  sv.set_colors(15, 0);
  sv.clear_screen();
  sv.set_text_mode();
  sv.end_program();
}

}  // namespace main_screen

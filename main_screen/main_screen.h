#pragma once
#include "main_screen/main_screen_state.h"
#include "services/services.h"

namespace main_screen {

enum class Entry { cursor_flash, key_poll };

// How long the cross-hair stays on view in each flash, where a window shows it.
inline constexpr int cursor_visible_ms = 250;

// The main screen loop. It returns only when the zoom guard admits the cursor for ZOOM Edit
// Mode; its other ways out end the program.
void main_screen_loop(services::Services& sv, MainScreenState& state,
                      const services::BlockImage& cross_hair_glyph, Entry entry);

void flash_cursor(services::Services& sv, const MainScreenState& state,
                  const services::BlockImage& cross_hair_glyph);
void palette_step(services::Services& sv, MainScreenState& state);
void palette_restore(services::Services& sv, const MainScreenState& state);
void show_help_screen(services::Services& sv);
[[noreturn]] void show_save_reminder(services::Services& sv, MainScreenState& state,
                                     const services::BlockImage& cross_hair_glyph);
[[noreturn]] void exit_main_screen(services::Services& sv);

}  // namespace main_screen

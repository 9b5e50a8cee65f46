/*
 * Shows the key help in place of the picture and puts the picture back after a key. Page 1 holds
 * the picture meanwhile, so its earlier contents are lost.
 */
#include <array>
#include <string_view>

#include "main_screen/main_screen.h"

namespace main_screen {
namespace {

constexpr int help_text_attribute = 12;

constexpr std::array<std::string_view, 20> help_text = {
    "Commands from main screen:",
    "<G>=Good Bye.",
    "<H>=This menu!",
    "<P>=Changes Palettes.",
    "<R>=Return to original Palettes.",
    "<W>=Press this key before saving the picture!",
    "<Z>=ZOOM Edit Mode.",
    "Pressing left shift twice saves screen provided PICSNAP is in memory.",
    "Commands from ZOOM Edit Mode:",
    "<B>=Returns to Pen-Down Mode.",
    "<C>=Changes foreground color.",
    "<F>=Changes color to the same color as one block to the right.",
    "<J>=Goes to Pen-Up Mode.",
    "<L>=returns to the main screen without saving the editing.",
    "<S>=Saves your editing and returns to the main screen.",
    "Use the arrow keys on the keypad to move the cursor. Home moves",
    "the cursor up and to the left. PgUp move it up and to the right.",
    "End moves it down and to the left and PgDn moves it down and to",
    "the right. All keys are repeat keys. Just hold them down!",
    "Press any key to continue.",
};

}  // namespace

void show_help_screen(services::Services& sv) {
  // The copy must come before the clear, or a blank page would be restored at the end.
  sv.copy_page(0, 1);
  sv.clear_screen();
  sv.set_colors(help_text_attribute, 0);
  for (const std::string_view line : help_text) sv.print_line(line);
  // An empty string means no key yet. Extended keys also end the wait, and the key is dropped
  // here, so it doesn't run a command in the main loop.
  while (sv.read_key().empty()) {
  }
  sv.clear_screen();
  sv.copy_page(1, 0);
}

}  // namespace main_screen

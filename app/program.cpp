#include "app/program.h"

#include "main_screen/main_screen.h"
#include "zoom/zoom_edit.h"

namespace app {

void run_program(platform::Machine& machine) {
  ProgramState state;
  run_program(machine, state);
}

void run_program(platform::Machine& machine, ProgramState& state) {
  services::Services sv(machine);
  start_up(sv, state);
  ask_picture_name(sv, state);
  load_picture(sv, state);
  run_editor(sv, state);
}

void run_editor(services::Services& sv, ProgramState& state) {
  // The main screen hands over only for ZOOM Edit Mode, which always comes back to its key
  // poll; every other way out ends the run inside the services.
  main_screen::Entry entry = main_screen::Entry::cursor_flash;
  while (true) {
    main_screen::main_screen_loop(sv, state.main_screen, state.cross_hair_glyph, entry);
    zoom::run_zoom_edit_mode(sv, state.zoom_editor, state.box_glyph, state.main_screen.main_cursor);
    entry = main_screen::Entry::key_poll;
  }
}

}  // namespace app

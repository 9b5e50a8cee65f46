#pragma once
#include "app/program_state.h"
#include "platform/machine.h"
#include "services/services.h"

namespace app {

// Runs the editor on the machine until it ends (it ends by stopping the machine).
[[noreturn]] void run_program(platform::Machine& machine);
// The same, on state that the caller holds (a test watches it between keys).
[[noreturn]] void run_program(platform::Machine& machine, ProgramState& state);

// The editor once the picture is loaded, from the main screen's first cursor flash on: what
// run_program does after start-up, the name dialogue and the load.
[[noreturn]] void run_editor(services::Services& sv, ProgramState& state);

void start_up(services::Services& sv, ProgramState& state);
void ask_picture_name(services::Services& sv, ProgramState& state);
void load_picture(services::Services& sv, ProgramState& state);
void load_plane_block(services::Services& sv, ProgramState& state);

}  // namespace app

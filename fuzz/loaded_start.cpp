#include "fuzz/loaded_start.h"

#include <cstdlib>

namespace fuzz {

LoadedStart::LoadedStart(platform::Machine& machine) {
  services::Services sv(machine);
  app::start_up(sv, state_);
  app::ask_picture_name(sv, state_);
  app::load_picture(sv, state_);
  adapter_ = machine.adapter();
  console_ = machine.console();
}

void LoadedStart::run_editor(platform::Machine& machine) const {
  if (machine.adapter().memory.kilobytes() != adapter_.memory.kilobytes()) std::abort();
  // A machine that ran before may hold keys, a pause or a break: start-up takes steps, and must
  // find the keyboard as a fresh machine has it.
  machine.keyboard() = platform::Keyboard{};
  services::Services sv(machine);
  // Start-up again, for what it leaves in the services themselves (the mode set, the pen):
  // the dialogue and the load leave nothing there, and all else is copied.
  app::ProgramState state;
  app::start_up(sv, state);
  machine.adapter() = adapter_;
  machine.console() = console_;
  state = state_;
  app::run_editor(sv, state);
}

}  // namespace fuzz

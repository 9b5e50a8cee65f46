#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

Machine::Machine(const MachineConfig& config, Host& host)
    : adapter_(config.ega_kilobytes), files_(config.working_dir), host_(host) {}

void Machine::step() {
  host_.on_step(*this);
  while (keyboard_.paused()) {
    if (keyboard_.break_pending()) {
      keyboard_.resume();
      break;
    }
    if (keyboard_.empty()) {
      host_.on_empty_poll(*this);
      continue;
    }
    keyboard_.pop();
    keyboard_.resume();
  }
}

void Machine::poll_keyboard() {
  host_.on_keyboard_check(*this);
  if (keyboard_.empty()) host_.on_empty_poll(*this);
}

void Machine::report_to_console(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  std::fputs(text.c_str(), stderr);
}

void Machine::stop(int status) {
  files_.close_all();
  host_.on_stop(*this, status);
  // A host that came back would run the program on past its end.
  std::abort();
}

}  // namespace platform

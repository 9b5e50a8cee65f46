/*
 * Connects the program's side of the machine with the host's. The program takes keys and breaks
 * here, and the host is told of each one taken; the host feeds the same keyboard through its port.
 * During a pause the program stays in a loop that only the host can end.
 */
#include "platform/machine.h"

#include <cstdlib>

namespace platform {
namespace {

DosFiles drive_of(const MachineConfig& config) {
  // DosFiles cannot be copied or moved, so each branch returns a temporary that is built directly
  // in files_.
  if (config.memory_drive) return DosFiles(*config.memory_drive);
  return DosFiles(config.working_dir, config.host_files);
}

}  // namespace

Machine::Machine(const MachineConfig& config, Host& host)
    : adapter_(config.ega_kilobytes), files_(drive_of(config)), host_(host) {}

void Machine::hold_paused() {
  host_.on_pause_taken();
  while (keyboard_.paused()) {
    // The break stays pending, for the program to take afterwards.
    if (keyboard_.break_pending()) {
      keyboard_.resume();
      break;
    }
    if (keyboard_.empty()) {
      host_.on_empty_poll(port_);
      continue;
    }
    // The key that ends the pause is read and dropped.
    take_key();
    keyboard_.resume();
  }
}

void Machine::poll_keyboard() {
  host_.on_keyboard_check(port_);
  // Tested after the callback, which may itself have pushed a key.
  if (keyboard_.empty()) host_.on_empty_poll(port_);
}

std::optional<Key> Machine::take_key() {
  const std::optional<Key> key = keyboard_.pop();
  if (key) host_.on_key_read(*key);
  return key;
}

bool Machine::take_pending_break() {
  if (!keyboard_.take_break()) return false;
  host_.on_break_taken();
  return true;
}

void Machine::report_to_console(std::string_view line) {
  host_.on_console_line(line);
}

void Machine::stop(int status) {
  // Must come first, since on_stop does not return.
  files_.close_all();
  host_.on_stop(port_, status);
  // A host that came back would run the program on past its end.
  std::abort();
}

bool HostPort::push_key(Key key) {
  return machine_.keyboard().push(key);
}

void HostPort::press_break() {
  machine_.keyboard().press_break();
}

void HostPort::press_pause() {
  machine_.keyboard().press_pause();
}

bool HostPort::keyboard_idle() const {
  const Keyboard& keyboard = machine_.keyboard();
  return keyboard.empty() && !keyboard.break_pending();
}

const EgaAdapter& HostPort::adapter() const {
  return machine_.adapter();
}

void HostPort::stop(int status) {
  machine_.stop(status);
}

}  // namespace platform

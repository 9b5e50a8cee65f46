#pragma once
#include <optional>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/ega_adapter.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine_config.h"
#include "platform/text_console.h"

namespace platform {

// The emulated PC: one adapter, one keyboard, the DOS file layer, and the host that shows
// it. The program drives it through the services; it calls the host back at every step,
// handing it only the narrow port.
class Machine {
 public:
  Machine(const MachineConfig& config, Host& host);

  EgaAdapter& adapter() { return adapter_; }
  const EgaAdapter& adapter() const { return adapter_; }
  TextConsole& console() { return console_; }
  Keyboard& keyboard() { return keyboard_; }
  const Keyboard& keyboard() const { return keyboard_; }
  DosFiles& files() { return files_; }
  Host& host() { return host_; }
  // What the host is handed at each call back.
  HostPort& host_port() { return port_; }

  // Before each step of every operation: the host is called back, and a Ctrl+NumLock pause
  // holds here until a key, which is dropped. A pending break ends the pause. Inline, since
  // every operation takes one.
  void step() {
    host_.on_step(port_);
    if (keyboard_.paused()) hold_paused();
  }
  // The program looks at the keyboard: gives the host its chance to hand over a key when the
  // queue is empty.
  void poll_keyboard();
  // The program takes the next key, or a pending Ctrl+Break; the host learns what was taken.
  std::optional<Key> take_key();
  bool take_break() { return keyboard_.break_pending() && take_pending_break(); }
  void hold_frame(int visible_ms) { host_.on_hold_frame(port_, visible_ms); }
  void beep() { host_.on_beep(port_); }

  // A line for the console of the machine that started the program, which stays readable
  // after the window has gone.
  void report_to_console(std::string_view line);

  // Closes every file and ends the run with this status: the host leaves the program from
  // wherever it is.
  [[noreturn]] void stop(int status);

 private:
  void hold_paused();
  bool take_pending_break();

  EgaAdapter adapter_;
  TextConsole console_;
  Keyboard keyboard_;
  DosFiles files_;
  Host& host_;
  HostPort port_{*this};
};

}  // namespace platform

#pragma once
#include <string_view>

namespace platform {

class Machine;

// What the emulated PC asks of the front-end that shows it. Every call but on_stop has a
// do-nothing default, so a headless host overrides only what it needs.
class Host {
 public:
  virtual ~Host() = default;

  // At every service step: pump input, present a frame when one is due.
  virtual void on_step(Machine&) {}
  // The program looks at the keyboard (a screen capture asked for is made here).
  virtual void on_keyboard_check(Machine&) {}
  // The program looks at an empty keyboard queue: hand it a key if there is one to give, or
  // wait briefly for live input. May stop the machine.
  virtual void on_empty_poll(Machine&) {}
  // Keep what the screen shows now on view for about visible_ms, unless a key arrives.
  virtual void on_hold_frame(Machine&, int /*visible_ms*/) {}
  virtual void on_beep(Machine&) {}
  // A text row the program has finished, exactly as written.
  virtual void on_text_row(std::string_view) {}
  // The machine is switched off with this status (its files already closed). The host leaves
  // the program's stack from here and never returns: the core has no exceptions of its own,
  // so each host chooses how (a native host may throw past the core, which native builds
  // compile with exceptions; a browser host abandons the suspended stack).
  [[noreturn]] virtual void on_stop(Machine&, int status) = 0;
};

}  // namespace platform

#pragma once
#include <string_view>

#include "platform/keyboard.h"

namespace platform {

class Machine;
struct EgaAdapter;

// All a host may do to the machine it shows: type on its keyboard, look at its adapter, and
// switch it off. The files, the text console and the rest of the machine stay out of reach.
class HostPort {
 public:
  explicit HostPort(Machine& machine) : machine_(machine) {}
  HostPort(const HostPort&) = delete;
  HostPort& operator=(const HostPort&) = delete;

  // False when the BIOS buffer is full and the key is lost, as on a PC.
  bool push_key(Key key);
  void press_break();
  void press_pause();
  // No key waits and no break is pending: the program, when it looks, finds nothing.
  bool keyboard_idle() const;
  const EgaAdapter& adapter() const;
  // Closes every file and ends the run with this status (see Host::on_stop).
  [[noreturn]] void stop(int status);

 private:
  Machine& machine_;
};

// What the emulated PC asks of the front-end that shows it. Every call but on_stop has a
// do-nothing default, so a headless host overrides only what it needs.
class Host {
 public:
  virtual ~Host() = default;

  // At every service step: pump input, present a frame when one is due.
  virtual void on_step(HostPort&) {}
  // The program looks at the keyboard (a screen capture asked for is made here).
  virtual void on_keyboard_check(HostPort&) {}
  // The program looks at an empty keyboard queue: hand it a key if there is one to give, or
  // wait briefly for live input. May stop the machine.
  virtual void on_empty_poll(HostPort&) {}
  // Keep what the screen shows now on view for about visible_ms, unless a key arrives.
  virtual void on_hold_frame(HostPort&, int /*visible_ms*/) {}
  virtual void on_beep(HostPort&) {}
  // A text row the program has finished, exactly as written.
  virtual void on_text_row(std::string_view) {}
  // A line for the console of the machine that started the program (the error report and
  // the break message), which must stay readable after the window has gone.
  virtual void on_console_line(std::string_view) {}
  // What the program took from the keyboard, in the order it took it: a key, a Ctrl+Break
  // that took effect, a Ctrl+NumLock pause that began.
  virtual void on_key_read(Key) {}
  virtual void on_break_taken() {}
  virtual void on_pause_taken() {}
  // The machine is switched off with this status (its files already closed). The host leaves
  // the program's stack from here and never returns: the core has no exceptions of its own,
  // so each host chooses how (a native host may throw past the core, which native builds
  // compile with exceptions; a browser host abandons the suspended stack).
  [[noreturn]] virtual void on_stop(HostPort&, int status) = 0;
};

}  // namespace platform

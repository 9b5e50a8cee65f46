#pragma once
#include <filesystem>
#include <string_view>

#include "host/capture_content.h"
#include "host/key_script.h"
#include "host/trace.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace host {

// How a native run leaves the program: thrown by Session::on_stop past the core (which native
// builds compile with exceptions) and caught where the run began.
struct RunEnded {
  int status;
};

// What every front-end shares: the key script typed first, the double left Shift capture and
// the trace. On its own it is the headless front-end: keys come only from the script, and
// when the script is used up while the program waits for a key the run ends with status 3.
class Session : public platform::Host {
 public:
  static constexpr int script_used_up_status = 3;

  Session(KeyScript script, CaptureStore& captures, Trace& trace);

  void on_keyboard_check(platform::Machine& machine) override;
  void on_empty_poll(platform::Machine& machine) override;
  void on_beep(platform::Machine& machine) override;
  void on_text_row(std::string_view text) override;
  // Throws RunEnded; a build without exceptions writes the trace's last line and exits the
  // process instead (the Node build: nothing of the run is left to clean up but the files,
  // which the machine has closed).
  [[noreturn]] void on_stop(platform::Machine& machine, int status) override;

 protected:
  // Hands script keys to the machine until one reaches its keyboard (a key, a break or a
  // pause); false when the script is used up first.
  bool feed_script(platform::Machine& machine);
  bool script_used_up() const { return script_done_; }

  // The left Shift pressed and released alone; the second in a row asks for a capture.
  void left_shift_alone();
  // Any other key breaks a run of left Shifts.
  void other_key() { shift_count_ = 0; }
  void capture_now(const platform::Machine& machine);
  bool capture_pending() const { return capture_pending_; }
  virtual void on_captured(const CaptureResult&) {}

  Trace& trace() { return trace_; }

 private:
  KeyScript script_;
  bool script_done_ = false;
  CaptureStore& captures_;
  Trace& trace_;
  int shift_count_ = 0;
  bool capture_pending_ = false;
};

}  // namespace host

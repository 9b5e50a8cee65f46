#pragma once
#include <cstddef>
#include <deque>
#include <string_view>

#include "host/capture_content.h"
#include "host/double_shift.h"
#include "host/key_event.h"
#include "host/key_recording.h"
#include "host/key_script.h"
#include "host/trace.h"
#include "platform/host.h"

namespace host {

// How a native run leaves the program: thrown by Session::on_stop past the core (which native
// builds compile with exceptions) and caught where the run began.
struct RunEnded {
  int status;
};

// What every front-end shares: the key script typed first, desktop key events made into what
// a PC's keyboard and BIOS deliver, the double left Shift's capture, the trace and the
// recording. A front-end only turns its own events into KeyEvents. On its own a Session is
// the headless front-end: keys come only from the script, and when the script is used up
// while the program waits for a key the run ends with status 3.
class Session : public platform::Host {
 public:
  static constexpr int script_used_up_status = 3;
  // Live events waiting behind the key script; more are dropped, as a full keyboard buffer
  // drops keys.
  static constexpr std::size_t most_waiting_events = 256;

  Session(KeyScript script, CaptureStore& captures, Trace& trace);

  // What the program reads from now on goes to the recording too, but for the first
  // skipped_keys keys (those the front-end types for PICTURE, which a replay types again).
  void record_to(KeyRecording& recording, std::size_t skipped_keys);

  void on_keyboard_check(platform::HostPort& port) override;
  void on_empty_poll(platform::HostPort& port) override;
  void on_beep(platform::HostPort& port) override;
  void on_text_row(std::string_view text) override;
  void on_console_line(std::string_view line) override;
  void on_key_read(platform::Key key) override;
  void on_break_taken() override;
  void on_pause_taken() override;
  // Throws RunEnded; a build without exceptions writes the trace's last line and exits the
  // process instead (the Node build: nothing of the run is left to clean up but the files,
  // which the machine has closed).
  [[noreturn]] void on_stop(platform::HostPort& port, int status) override;

 protected:
  // A key going down or up on the desktop. True when it reached the emulated keyboard (a key,
  // a break or a pause). While the key script still types, or a capture asked for is not yet
  // made, live events wait, and follow in order.
  bool key_event(platform::HostPort& port, const KeyEvent& event);
  // Hands script keys to the machine until one reaches its keyboard; false when the script
  // is used up first (and no live event that waited behind it reached the keyboard).
  bool feed_script(platform::HostPort& port);
  bool script_used_up() const { return script_done_; }
  bool capture_pending() const { return capture_pending_; }
  virtual void on_captured(const CaptureResult&) {}
  // Alt+Enter: a front-end with a window toggles full screen.
  virtual void on_fullscreen_toggle() {}

  Trace& trace() { return trace_; }
  // The run ends: the recording is completed.
  void finish_recording();

 private:
  bool deliver(platform::HostPort& port, const KeyEvent& event);
  bool deliver_waiting(platform::HostPort& port);
  void shift_event(ShiftEvent event, double time_ms);
  void capture_now(platform::HostPort& port);

  KeyScript script_;
  bool script_done_ = false;
  std::deque<KeyEvent> waiting_;
  CaptureStore& captures_;
  Trace& trace_;
  ShiftState shift_ = ShiftState::idle;
  double first_release_ms_ = 0;
  bool capture_pending_ = false;
  // Ctrl+NumLock is the BIOS's pause and on a PC it leaves the Num Lock state alone, but the
  // desktop toggles its own Num Lock all the same: that toggle is undone here.
  bool num_lock_flipped_ = false;
  KeyRecording* recording_ = nullptr;
  std::size_t unrecorded_keys_ = 0;
};

}  // namespace host

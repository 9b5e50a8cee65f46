#include "host/session.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/file_descriptor.h"

namespace host {

Session::Session(KeyScript script, CaptureStore& captures, Trace& trace)
    : script_(std::move(script)), captures_(captures), trace_(trace) {}

void Session::record_to(KeyRecording& recording, std::size_t skipped_keys) {
  recording_ = &recording;
  unrecorded_keys_ = skipped_keys;
}

void Session::on_keyboard_check(platform::HostPort& port) {
  if (capture_pending_) capture_now(port);
}

void Session::on_empty_poll(platform::HostPort& port) {
  if (!feed_script(port)) port.stop(script_used_up_status);
}

void Session::on_beep(platform::HostPort&) {
  trace_.line("beep");
}

void Session::on_text_row(std::string_view text) {
  trace_.line("text", text);
}

void Session::on_console_line(std::string_view line) {
  // The terminal that started the run: a failure to write there has nowhere to be told.
  (void)platform::write_all(2, std::string(line) + "\n");
}

void Session::on_key_read(platform::Key key) {
  if (!recording_) return;
  if (unrecorded_keys_ > 0) {
    --unrecorded_keys_;
    return;
  }
  recording_->key({ScriptKey::Kind::key, key});
}

void Session::on_break_taken() {
  if (recording_) recording_->key({ScriptKey::Kind::ctrl_break, {}});
}

void Session::on_pause_taken() {
  if (recording_) recording_->key({ScriptKey::Kind::ctrl_numlock, {}});
}

void Session::finish_recording() {
  if (recording_) recording_->finish();
}

void Session::on_stop(platform::HostPort&, int status) {
  finish_recording();
#if defined(__cpp_exceptions)
  throw RunEnded{status};
#else
  trace_.line("end", std::to_string(status));
  std::exit(status);
#endif
}

bool Session::key_event(platform::HostPort& port, const KeyEvent& event) {
  // Behind the key script, and behind a capture asked for: the screen is saved as it stands
  // before any later key reaches the program.
  if (!script_done_ || capture_pending_ || !waiting_.empty()) {
    if (waiting_.size() < most_waiting_events) waiting_.push_back(event);
    return false;
  }
  return deliver(port, event);
}

bool Session::feed_script(platform::HostPort& port) {
  while (!script_done_) {
    const std::optional<ScriptKey> next = script_.next();
    if (!next) {
      script_done_ = true;
      return deliver_waiting(port);
    }
    switch (next->kind) {
      case ScriptKey::Kind::left_shift:
        shift_event(ShiftEvent::left_shift_down, 0);
        shift_event(ShiftEvent::left_shift_up, 0);
        // This is a keyboard check: the capture is made before the next key is handed over.
        if (capture_pending_) capture_now(port);
        continue;
      case ScriptKey::Kind::key:
        shift_event(ShiftEvent::other_key, 0);
        // A script key that the full buffer loses is lost as a typed one would be.
        port.push_key(next->key);
        return true;
      case ScriptKey::Kind::ctrl_break:
        shift_event(ShiftEvent::other_key, 0);
        port.press_break();
        return true;
      case ScriptKey::Kind::ctrl_numlock:
        shift_event(ShiftEvent::other_key, 0);
        port.press_pause();
        return true;
    }
  }
  return false;
}

bool Session::deliver_waiting(platform::HostPort& port) {
  bool reached = false;
  while (!waiting_.empty() && !capture_pending_) {
    const KeyEvent event = waiting_.front();
    waiting_.pop_front();
    reached |= deliver(port, event);
  }
  return reached;
}

bool Session::deliver(platform::HostPort& port, const KeyEvent& event) {
  const DesktopKey& key = event.key;
  if (key.key == KeyId::left_shift) {
    if (event.down) {
      if (!event.repeat) shift_event(ShiftEvent::left_shift_down, event.time_ms);
    } else {
      const bool late = event.time_ms - first_release_ms_ > double_shift_ms;
      shift_event(late ? ShiftEvent::left_shift_up_late : ShiftEvent::left_shift_up, event.time_ms);
    }
    return false;
  }
  if (!event.down) return false;
  shift_event(ShiftEvent::other_key, event.time_ms);
  if (key.key == KeyId::num_lock && key.ctrl && !event.repeat) {
    num_lock_flipped_ = !num_lock_flipped_;
  }
  DesktopKey pc_key = key;
  pc_key.num_lock = key.num_lock != num_lock_flipped_;
  const std::optional<BiosAction> action = bios_action(pc_key);
  if (!action) return false;
  switch (action->kind) {
    case BiosAction::Kind::key:
      port.push_key(action->key);
      return true;
    case BiosAction::Kind::ctrl_break:
      port.press_break();
      return true;
    case BiosAction::Kind::pause:
      if (event.repeat) return false;
      port.press_pause();
      return true;
    case BiosAction::Kind::fullscreen_toggle:
      if (!event.repeat) on_fullscreen_toggle();
      return false;
  }
  return false;
}

void Session::shift_event(ShiftEvent event, double time_ms) {
  const ShiftStep step = next_shift_step(shift_, event);
  // The first release of a pair starts the time the second has.
  if (step.next == ShiftState::first_up && shift_ != ShiftState::first_up) {
    first_release_ms_ = time_ms;
  }
  shift_ = step.next;
  if (step.capture) capture_pending_ = true;
}

void Session::capture_now(platform::HostPort& port) {
  capture_pending_ = false;
  if (recording_) recording_->capture();
  const CaptureResult result = captures_.store(capture_content(port.adapter()));
  if (result.error.empty()) {
    trace_.line("capture", result.name);
  } else {
    trace_.line("capture-failed", result.error);
    on_console_line("fourplane: screen capture failed: " + result.error);
  }
  // A failure is shown as plainly as a success: the user must not believe the screen kept.
  on_captured(result);
  // The keys typed since follow now, in order.
  if (script_done_) deliver_waiting(port);
}

}  // namespace host

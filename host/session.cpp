#include "host/session.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace host {

Session::Session(KeyScript script, CaptureStore& captures, Trace& trace)
    : script_(std::move(script)), captures_(captures), trace_(trace) {}

void Session::on_keyboard_check(platform::Machine& machine) {
  if (capture_pending_) capture_now(machine);
}

void Session::on_empty_poll(platform::Machine& machine) {
  if (!feed_script(machine)) machine.stop(script_used_up_status);
}

void Session::on_beep(platform::Machine&) {
  trace_.line("beep");
}

void Session::on_text_row(std::string_view text) {
  trace_.line("text", text);
}

void Session::on_stop(platform::Machine&, int status) {
#if defined(__cpp_exceptions)
  throw RunEnded{status};
#else
  trace_.line("end", std::to_string(status));
  std::exit(status);
#endif
}

bool Session::feed_script(platform::Machine& machine) {
  while (!script_done_) {
    const std::optional<ScriptKey> next = script_.next();
    if (!next) {
      script_done_ = true;
      break;
    }
    switch (next->kind) {
      case ScriptKey::Kind::left_shift:
        left_shift_alone();
        // This is a keyboard check: the capture is made before the next key is handed over.
        if (capture_pending_) capture_now(machine);
        continue;
      case ScriptKey::Kind::key:
        other_key();
        machine.keyboard().push(next->key);
        return true;
      case ScriptKey::Kind::ctrl_break:
        other_key();
        machine.keyboard().press_break();
        return true;
      case ScriptKey::Kind::ctrl_numlock:
        other_key();
        machine.keyboard().press_pause();
        return true;
    }
  }
  return false;
}

void Session::left_shift_alone() {
  if (++shift_count_ == 2) {
    shift_count_ = 0;
    capture_pending_ = true;
  }
}

void Session::capture_now(const platform::Machine& machine) {
  capture_pending_ = false;
  const CaptureResult result = captures_.store(capture_content(machine.adapter()));
  if (result.error.empty()) {
    trace_.line("capture", result.name);
  } else {
    trace_.line("capture-failed", result.error);
    std::fprintf(stderr, "fourplane: screen capture failed: %s\n", result.error.c_str());
  }
  // A failure is shown as plainly as a success: the user must not believe the screen kept.
  on_captured(result);
}

}  // namespace host

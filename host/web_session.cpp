#include "host/web_session.h"

#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/bios_keys.h"
#include "host/capture_content.h"
#include "host/dom_key_ids.h"
#include "host/session.h"
#include "host/trace.h"
#include "host/web_drive.h"
#include "platform/display_memory.h"

// The page's side of each call: Module.page is web/page.js's object for this run.
// clang-format off
// Waits up to ms (forever when negative) for an event; 0 only lets the browser run.
EM_ASYNC_JS(void, page_wait, (double ms), { await Module.page.wait(ms); });
// The next event in flags (see Event below), its KeyboardEvent.code and when the page got it
// (ms, as emscripten_get_now counts); -1 when none waits.
EM_JS(int, page_take_event, (char* code, int size, double* when), {
  const event = Module.page.takeEvent();
  if (!event) return -1;
  stringToUTF8(event.code || "", code, size);
  HEAPF64[when >> 3] = event.time;
  return event.flags;
});
EM_JS(void, page_present, (const std::uint8_t* rgba, int size), {
  Module.page.present(HEAPU8.subarray(rgba, rgba + size));
});
// Trace lines are bytes; each becomes one character code (0 to 255) of the page's string.
EM_JS(void, page_trace, (const char* line, int size), {
  let text = "";
  for (let i = 0; i < size; ++i) text += String.fromCharCode(HEAPU8[line + i]);
  Module.page.trace(text);
});
EM_JS(void, page_beep, (), { Module.page.beep(); });
EM_JS(void, page_waiting, (), { Module.page.waiting(); });
EM_JS(void, page_captured, (const char* name), { Module.page.captured(UTF8ToString(name)); });
EM_JS(void, page_capture_failed, (const char* why), {
  Module.page.captureFailed(UTF8ToString(why));
});
// The run is over: the page learns the status, and this stack is never resumed.
EM_ASYNC_JS(void, page_end, (int status), {
  Module.page.end(status);
  await new Promise(() => {});
});
// clang-format on

namespace host {
namespace {

constexpr double present_interval_ms = 16;  // about the display's refresh
constexpr double double_shift_ms = 1000;    // two left Shifts within this make a capture
constexpr double idle_wait_ms = 250;        // an empty keyboard waits this long for a key

// What page_take_event's flags hold.
namespace Event {
constexpr int key_down = 1 << 0;
constexpr int repeat = 1 << 1;
constexpr int shift = 1 << 2;
constexpr int ctrl = 1 << 3;
constexpr int alt = 1 << 4;
constexpr int caps_lock = 1 << 5;
constexpr int num_lock = 1 << 6;
constexpr int break_button = 1 << 7;
constexpr int pause_button = 1 << 8;
}  // namespace Event

void to_rgba(std::span<const std::uint32_t> rgb, std::vector<std::uint8_t>& rgba) {
  rgba.resize(rgb.size() * 4);
  std::uint8_t* out = rgba.data();
  for (const std::uint32_t pixel : rgb) {
    *out++ = static_cast<std::uint8_t>(pixel >> 16);
    *out++ = static_cast<std::uint8_t>(pixel >> 8);
    *out++ = static_cast<std::uint8_t>(pixel);
    *out++ = 255;
  }
}

class WebSession : public Session {
 public:
  WebSession(CaptureStore& captures, Trace& trace) : Session(KeyScript(), captures, trace) {}

  void on_step(platform::Machine& machine) override {
    // The page's events arrive only while the program lets the browser run.
    if (emscripten_get_now() - last_present_ < present_interval_ms) return;
    present(machine);
    page_wait(0);
    pump(machine);
  }

  void on_empty_poll(platform::Machine& machine) override {
    if (pump(machine) || !keyboard_idle(machine) || capture_pending()) return;
    present(machine);
    if (!waited_) {
      waited_ = true;
      page_waiting();
    }
    // Any event ends the wait: a key, or a double left Shift whose capture is made at the
    // program's next keyboard check. As in the window, the wait is short so that the
    // program's cursor flash goes on.
    page_wait(idle_wait_ms);
    pump(machine);
  }

  void on_hold_frame(platform::Machine& machine, int visible_ms) override {
    present(machine);
    const double deadline = emscripten_get_now() + visible_ms;
    // A key already waiting is never kept waiting for the flash, nor a capture.
    while (keyboard_idle(machine) && !capture_pending()) {
      const double left = deadline - emscripten_get_now();
      if (left <= 0) return;
      page_wait(left);
      if (pump(machine)) return;
    }
  }

  void on_beep(platform::Machine& machine) override {
    Session::on_beep(machine);
    page_beep();
  }

  [[noreturn]] void on_stop(platform::Machine& machine, int status) override {
    present(machine);
    trace().line("end", std::to_string(status));
    // The files are closed; whatever the program wrote is kept.
    keep_page_drive();
    page_end(status);
    std::abort();
  }

 protected:
  void on_captured(const CaptureResult& result) override {
    if (result.error.empty()) {
      page_captured(result.name.c_str());
    } else {
      page_capture_failed(result.error.c_str());
    }
  }

 private:
  static bool keyboard_idle(platform::Machine& machine) {
    return machine.keyboard().empty() && !machine.keyboard().break_pending();
  }

  void present(const platform::Machine& machine) {
    last_present_ = emscripten_get_now();
    platform::compose_frame(machine.adapter(),
                            std::span<std::uint32_t, platform::frame_pixels>(frame_));
    if (frame_ == shown_) return;
    shown_ = frame_;
    to_rgba(frame_, rgba_);
    page_present(rgba_.data(), static_cast<int>(rgba_.size()));
  }

  // Takes the page's events in order until one reaches the keyboard; true when one did. As
  // a key script's keys are, keys are handed over one at a time, each when the program finds
  // the queue empty, and a double left Shift's capture is made before any later key: a
  // session replays the same however fast it was typed. The page keeps the keys waiting.
  bool pump(platform::Machine& machine) {
    std::array<char, 32> code{};
    double when = 0;
    while (keyboard_idle(machine) && !capture_pending()) {
      const int flags = page_take_event(code.data(), code.size(), &when);
      if (flags < 0) return false;
      if (handle(flags, code.data(), when, machine)) return true;
    }
    return false;
  }

  bool handle(int flags, std::string_view code, double when, platform::Machine& machine) {
    platform::Keyboard& keyboard = machine.keyboard();
    if (flags & (Event::break_button | Event::pause_button)) {
      shift_alone_ = false;
      other_key();
      if (flags & Event::break_button) {
        keyboard.press_break();
      } else {
        keyboard.press_pause();
      }
      return true;
    }
    const KeyId key = key_id_from_dom_code(code);
    if (!(flags & Event::key_down)) {
      if (key == KeyId::left_shift && shift_alone_) left_shift_released(when);
      return false;
    }
    const bool repeat = (flags & Event::repeat) != 0;
    if (key == KeyId::left_shift) {
      if (!repeat) shift_alone_ = true;
      return false;
    }
    shift_alone_ = false;
    other_key();
    DesktopKey desktop;
    desktop.key = key;
    desktop.shift = (flags & Event::shift) != 0;
    desktop.ctrl = (flags & Event::ctrl) != 0;
    desktop.alt = (flags & Event::alt) != 0;
    desktop.caps_lock = (flags & Event::caps_lock) != 0;
    desktop.num_lock = (flags & Event::num_lock) != 0;
    const std::optional<BiosAction> action = bios_action(desktop);
    if (!action) return false;
    switch (action->kind) {
      case BiosAction::Kind::key:
        keyboard.push(action->key);
        return true;
      case BiosAction::Kind::ctrl_break:
        keyboard.press_break();
        return true;
      case BiosAction::Kind::pause:
        if (repeat) return false;
        keyboard.press_pause();
        return true;
      case BiosAction::Kind::fullscreen_toggle:
        return false;  // the browser has its own full-screen key
    }
    return false;
  }

  // Timed by when the page got the key, not when the program takes it.
  void left_shift_released(double when) {
    shift_alone_ = false;
    if (when - last_shift_ > double_shift_ms) other_key();
    last_shift_ = when;
    left_shift_alone();
  }

  std::vector<std::uint32_t> frame_ = std::vector<std::uint32_t>(platform::frame_pixels);
  std::vector<std::uint32_t> shown_;
  std::vector<std::uint8_t> rgba_;
  double last_present_ = 0;
  double last_shift_ = -2 * double_shift_ms;
  bool shift_alone_ = false;
  bool waited_ = false;
};

void trace_to_page(std::string_view line) {
  page_trace(line.data(), static_cast<int>(line.size()));
}

}  // namespace

int run_web_page(Program program) {
  mount_page_drive();
  // Kept for the whole life of the module: a run that ends is abandoned, never unwound.
  static Trace trace;
  trace.send_to(trace_to_page);
  static PageCaptureStore captures;
  static WebSession session(captures, trace);
  platform::MachineConfig config;
  config.working_dir = page_drive_dir;
  static platform::Machine machine(config, session);
  program(machine);
  return 0;
}

}  // namespace host

#include "host/web/page_host.h"

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/bell_tone.h"
#include "host/capture_content.h"
#include "host/key_recording.h"
#include "host/key_script.h"
#include "host/session.h"
#include "host/trace.h"
#include "host/web/dom_key_ids.h"
#include "host/web/drive.h"
#include "platform/ega_adapter.h"
#include "platform/keyboard.h"
#include "platform/picture_file.h"

// The page's side of each call: Module.page is web/page.js's object for this run.
// clang-format off
// The key script the page asks to be typed first (a picture named by its link), in memory the
// caller frees.
EM_ASYNC_JS(char*, page_start_keys, (), {
  const keys = await Module.page.startKeys();
  const size = lengthBytesUTF8(keys) + 1;
  const at = _malloc(size);
  if (at) stringToUTF8(keys, at, size);
  return at;
});
// Waits up to ms (forever when negative) for an event; 0 only lets the browser run.
EM_ASYNC_JS(void, page_wait, (double ms), { await Module.page.wait(ms); });
// What the page needs to know of the host, told once at start: the bits of an event's
// flags, how many held-key repeats may wait, the bell's tone, the size of a picture file.
EM_JS(void, page_learn, (const char* facts), { Module.page.learn(JSON.parse(UTF8ToString(facts))); });
// The next event: its flags (the dom_event bits), KeyboardEvent.code and .key, and when the
// page got it (ms, as emscripten_get_now counts); -1 when none waits.
EM_JS(int, page_take_event, (char* code, int code_size, char* key, int key_size, double* when), {
  const event = Module.page.takeEvent();
  if (!event) return -1;
  stringToUTF8(event.code || "", code, code_size);
  stringToUTF8(event.key || "", key, key_size);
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
// The names of the files a capture wrote, the picture first, one per line.
EM_JS(void, page_captured, (const char* names), {
  Module.page.captured(UTF8ToString(names).split("\n"));
});
// The recording grows by the text written, and holds back the run held, as bytes: each
// becomes one character code (0 to 255) of the page's strings, as a trace line's do.
EM_JS(void, page_record, (const char* written, int written_size, const char* held,
                          int held_size), {
  const text = (at, size) => {
    let bytes = "";
    for (let i = 0; i < size; ++i) bytes += String.fromCharCode(HEAPU8[at + i]);
    return bytes;
  };
  Module.page.record(text(written, written_size), text(held, held_size));
});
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
constexpr double idle_wait_ms = 250;        // an empty keyboard waits this long for a key

std::string page_facts() {
  using namespace dom_event;
  return "{\"flags\":{\"down\":" + std::to_string(key_down) +
         ",\"repeat\":" + std::to_string(repeat) + ",\"shift\":" + std::to_string(shift) +
         ",\"ctrl\":" + std::to_string(ctrl) + ",\"alt\":" + std::to_string(alt) +
         ",\"capsLock\":" + std::to_string(caps_lock) + ",\"numLock\":" + std::to_string(num_lock) +
         "},\"keyboardBuffer\":" + std::to_string(platform::Keyboard::queue_capacity) +
         ",\"bell\":{\"hz\":" + std::to_string(bell_tone::frequency_hz) +
         ",\"lengthDivisor\":" + std::to_string(bell_tone::length_divisor) +
         "},\"pictureBytes\":" + std::to_string(platform::picture_file::complete_size) + "}";
}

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
  WebSession(KeyScript start_keys, CaptureStore& captures, Trace& trace)
      : Session(std::move(start_keys), captures, trace) {}

  void on_step(platform::HostPort& port) override {
    // The page's events arrive only while the program lets the browser run.
    if (emscripten_get_now() - last_present_ < present_interval_ms) return;
    present(port);
    page_wait(0);
    pump(port);
  }

  void on_empty_poll(platform::HostPort& port) override {
    if (!script_used_up() && feed_script(port)) return;
    if (pump(port) || !port.keyboard_idle() || capture_pending()) return;
    present(port);
    if (!waited_) {
      waited_ = true;
      page_waiting();
    }
    // Any event ends the wait: a key, or a double left Shift whose capture is made at the
    // program's next keyboard check. As in the window, the wait is short so that the
    // program's cursor flash goes on.
    page_wait(idle_wait_ms);
    pump(port);
  }

  void on_hold_frame(platform::HostPort& port, int visible_ms) override {
    present(port);
    // The start's keys are typed without pauses.
    if (!script_used_up()) return;
    const double deadline = emscripten_get_now() + visible_ms;
    // A key already waiting is never kept waiting for the flash, nor a capture.
    while (port.keyboard_idle() && !capture_pending()) {
      const double left = deadline - emscripten_get_now();
      if (left <= 0) return;
      page_wait(left);
      if (pump(port)) return;
    }
  }

  void on_beep(platform::HostPort& port) override {
    Session::on_beep(port);
    page_beep();
  }

  [[noreturn]] void on_stop(platform::HostPort& port, int status) override {
    present(port);
    finish_recording();
    trace().line("end", std::to_string(status));
    // The files are closed; whatever the program wrote is kept.
    keep_page_drive();
    page_end(status);
    std::abort();
  }

 protected:
  void on_captured(const CaptureResult& result) override {
    if (!result.error.empty()) {
      page_capture_failed(result.error.c_str());
      return;
    }
    std::string names;
    for (const std::string& file : result.files) names += (names.empty() ? "" : "\n") + file;
    page_captured(names.c_str());
  }

 private:
  void present(const platform::HostPort& port) {
    last_present_ = emscripten_get_now();
    platform::compose_frame(port.adapter(),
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
  bool pump(platform::HostPort& port) {
    // The page's keys wait until the start's keys are typed.
    if (!script_used_up()) return false;
    std::array<char, 32> code{};
    std::array<char, 32> key{};
    double when = 0;
    while (port.keyboard_idle() && !capture_pending()) {
      const int flags = page_take_event(code.data(), code.size(), key.data(), key.size(), &when);
      if (flags < 0) return false;
      if (key_event(port, key_event_from_dom(code.data(), key.data(), flags, when))) return true;
    }
    return false;
  }

  std::vector<std::uint32_t> frame_ = std::vector<std::uint32_t>(platform::frame_pixels);
  std::vector<std::uint32_t> shown_;
  std::vector<std::uint8_t> rgba_;
  double last_present_ = 0;
  bool waited_ = false;
};

void trace_to_page(std::string_view line) {
  page_trace(line.data(), static_cast<int>(line.size()));
}

void record_to_page(std::string_view written, std::string_view held) {
  page_record(written.data(), static_cast<int>(written.size()), held.data(),
              static_cast<int>(held.size()));
}

// The page builds the script from a name the editor loads; one it got wrong is said, not typed.
std::vector<ScriptRun> start_keys() {
  char* text = page_start_keys();
  ParsedKeyScript parsed = parse_key_script(text ? text : "");
  std::free(text);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "fourplane: the page's start keys: %s\n", parsed.error.c_str());
    return {};
  }
  return std::move(parsed.runs);
}

}  // namespace

int run_web_page(Program program) {
  page_learn(page_facts().c_str());
  mount_page_drive();
  // Kept for the whole life of the module: a run that ends is abandoned, never unwound.
  static Trace trace;
  trace.send_to(trace_to_page);
  static KeyRecording recording;
  recording.send_to(record_to_page);
  static PageCaptureStore captures;
  const std::vector<ScriptRun> opening = start_keys();
  std::size_t opening_keys = 0;
  for (const ScriptRun& run : opening) opening_keys += run.count;
  static WebSession session(KeyScript(opening), captures, trace);
  // The keys that open a linked picture are typed again by a replay of the same picture.
  session.record_to(recording, opening_keys);
  platform::MachineConfig config;
  config.working_dir = page_drive_dir;
  run_program_in_browser(config, session, program);
  return 0;
}

}  // namespace host

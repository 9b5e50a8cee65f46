#include "host/window/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/window/bell.h"
#include "host/window/event_wait.h"
#include "host/window/frame.h"
#include "host/window/sdl_key_ids.h"

namespace host {
namespace {

constexpr int pump_interval_ms = 8;      // input is looked at this often while the program works
constexpr int present_interval_ms = 16;  // and the screen shown at about the display's refresh
constexpr int idle_wait_ms = 250;        // an empty keyboard waits this long for a key
constexpr int capture_flash_ms = 400;    // the border lights up this long after a capture
constexpr int capture_note_ms = 3000;    // and the note naming the file stays this long

class WindowSession : public Session {
 public:
  WindowSession(const Options& options, KeyScript script, CaptureStore& captures, Trace& trace,
                SDL_Window* window)
      : Session(std::move(script), captures, trace),
        window_(window),
        events_(window),
        frame_(options.aspect) {}

  ~WindowSession() override {
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  void on_step(platform::HostPort& port) override {
    const std::uint64_t now = SDL_GetTicks64();
    if (now - last_pump_ >= pump_interval_ms) {
      last_pump_ = now;
      pump(port);
    }
    if (now - last_present_ >= present_interval_ms) present(port, false);
  }

  void on_empty_poll(platform::HostPort& port) override {
    if (!script_used_up() && feed_script(port)) return;
    present(port, false);
    wait_for_key(port, idle_wait_ms);
  }

  void on_hold_frame(platform::HostPort& port, int visible_ms) override {
    present(port, false);
    // Keys of a script are typed without pauses, and a key already waiting is never kept
    // waiting for the flash.
    if (!script_used_up() || !port.keyboard_idle()) return;
    wait_for_key(port, visible_ms);
  }

  void on_beep(platform::HostPort& port) override {
    Session::on_beep(port);
    bell_.ring();
  }

 protected:
  void on_captured(const CaptureResult& result) override {
    WindowNote note;
    note.failed = !result.error.empty();
    note.text = note.failed ? "Capture failed: " + result.error : "Saved " + result.name;
    note.border_flash = true;
    note_ = note;
    const std::uint64_t now = SDL_GetTicks64();
    flash_until_ = now + capture_flash_ms;
    note_until_ = now + capture_note_ms;
    frame_.set_note(note_);
    SDL_SetWindowTitle(window_, ("fourplane - " + note.text).c_str());
  }

  void on_fullscreen_toggle() override {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    needs_redraw_ = true;
  }

 private:
  // Shows what changed on the emulated screen (and the note), drawing only the changed part.
  void present(const platform::HostPort& port, bool force) {
    last_present_ = SDL_GetTicks64();
    update_note(last_present_);
    bell_.settle();
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const std::vector<SDL_Rect> rects =
        frame_.draw(port.adapter(), surface, force || needs_redraw_);
    needs_redraw_ = false;
    if (!rects.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
  }

  // The capture note fades in steps: first the border goes dark, then the note goes.
  void update_note(std::uint64_t now) {
    if (note_until_ == 0) return;
    if (now >= note_until_) {
      note_until_ = flash_until_ = 0;
      frame_.set_note({});
      SDL_SetWindowTitle(window_, "fourplane");
    } else if (flash_until_ != 0 && now >= flash_until_) {
      flash_until_ = 0;
      note_.border_flash = false;
      frame_.set_note(note_);
    }
  }
  // When the note next changes (0: never), so that a wait wakes up for it.
  std::uint64_t next_note_change() const { return flash_until_ != 0 ? flash_until_ : note_until_; }

  // Handles every waiting event; true when one reached the keyboard.
  bool pump(platform::HostPort& port) {
    bool delivered = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) delivered |= handle(event, port);
    if (needs_redraw_) present(port, true);
    return delivered;
  }

  // Waits up to ms for a key (a break and a pause count) or a capture asked for, showing the
  // screen as it changes.
  // The only wake-ups are the end of the wait and the steps of a capture note.
  void wait_for_key(platform::HostPort& port, int ms) {
    if (capture_pending()) return;
    const std::uint64_t deadline = SDL_GetTicks64() + static_cast<std::uint64_t>(ms);
    last_pump_ = SDL_GetTicks64();
    for (std::uint64_t now = last_pump_; now < deadline; now = SDL_GetTicks64()) {
      std::uint64_t until = deadline;
      if (const std::uint64_t change = next_note_change(); change != 0) {
        until = std::min(until, std::max(change, now));
      }
      if (bell_.sounding()) until = std::min(until, now + 50);
      SDL_Event event;
      if (!events_.next(event, static_cast<int>(until - now))) {
        present(port, false);
        continue;
      }
      bool delivered = handle(event, port);
      delivered |= pump(port);
      // A capture asked for is made at the program's next keyboard check, which comes only
      // once this wait is over.
      if (delivered || capture_pending()) return;
    }
  }

  bool handle(const SDL_Event& event, platform::HostPort& port) {
    switch (event.type) {
      case SDL_QUIT:
        port.stop(0);
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) port.stop(0);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESIZED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED ||
            event.window.event == SDL_WINDOWEVENT_SHOWN) {
          needs_redraw_ = true;
        }
        return false;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        return key_event(port, key_event_from_sdl(event.key));
      default:
        return false;
    }
  }

  SDL_Window* window_;
  EventWait events_;
  WindowFrame frame_;
  Bell bell_;
  WindowNote note_;
  std::uint64_t flash_until_ = 0;
  std::uint64_t note_until_ = 0;
  std::uint64_t last_pump_ = 0;
  std::uint64_t last_present_ = 0;
  bool needs_redraw_ = true;
};

// The window's size: N times 640 wide, or the largest whole multiple that fits the desktop.
std::pair<int, int> window_size(const Options& options) {
  const int shape_w = platform::screen_width;
  const int shape_h = shape_height(options.aspect);
  int scale = options.scale;
  if (scale == 0) {
    scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      while (shape_w * (scale + 1) <= usable.w * 9 / 10 &&
             shape_h * (scale + 1) <= usable.h * 9 / 10) {
        ++scale;
      }
    }
  }
  return {shape_w * scale, shape_h * scale};
}

constexpr const char* no_display =
    "no display found (DISPLAY and WAYLAND_DISPLAY are not set); use --headless --keys FILE to "
    "run without a window";

}  // namespace

std::unique_ptr<Session> open_window_session(const Options& options, KeyScript script,
                                             CaptureStore& captures, Trace& trace,
                                             std::string& error) {
  const bool have_display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!have_display && !std::getenv("SDL_VIDEODRIVER")) {
    error = no_display;
    return nullptr;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no display found (") + SDL_GetError() +
            "); use --headless --keys FILE to run without a window";
    SDL_Quit();
    return nullptr;
  }
  // Drivers that draw into memory only would leave the user looking at nothing.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "offscreen" || driver == "dummy" || driver == "evdev") {
    error = no_display;
    SDL_Quit();
    return nullptr;
  }
  // The window's own surface, put to the screen by the X server from shared memory: left to
  // itself SDL would present it through OpenGL, which on a machine without a graphics card
  // renders on the processor, in threads of its own, at every present. Drivers without a
  // surface of their own (Wayland) keep SDL's way.
  if (driver == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const auto [w, h] = window_size(options);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window =
      SDL_CreateWindow("fourplane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window) {
    error = std::string("cannot open a window (") + SDL_GetError() +
            "); use --headless --keys FILE to run without a window";
    SDL_Quit();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, platform::screen_width / 2, shape_height(options.aspect) / 2);
  if (!SDL_GetWindowSurface(window)) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<WindowSession>(options, std::move(script), captures, trace, window);
}

}  // namespace host

#include "host/window_session.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host/bios_keys.h"
#include "host/sdl_key_ids.h"
#include "host/window_frame.h"

namespace host {
namespace {

constexpr int pump_interval_ms = 8;      // input is looked at this often while the program works
constexpr int present_interval_ms = 16;  // and the screen shown at about the display's refresh
constexpr int idle_wait_ms = 250;        // an empty keyboard waits this long for a key
constexpr int double_shift_ms = 1000;    // two left Shifts within this make a capture
constexpr int capture_flash_ms = 400;    // the border lights up this long after a capture
constexpr int capture_note_ms = 3000;    // and the note naming the file stays this long

// The bell: a PC speaker's square tone, queued to the audio device so it never blocks. The
// device is opened at the first bell and runs only while a tone sounds, so that a silent
// editor keeps no audio thread busy.
class Bell {
 public:
  ~Bell() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
  }
  void ring() {
    if (!tried_) open_quietly();
    if (device_ == 0) return;
    // A bell that is still sounding is not stacked up behind.
    if (SDL_GetQueuedAudioSize(device_) > tone_.size() * sizeof(std::int16_t) / 4) return;
    SDL_QueueAudio(device_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(std::int16_t)));
    SDL_PauseAudioDevice(device_, 0);
    sounding_ = true;
  }
  // Stops the device once the tone has played out.
  void settle() {
    if (sounding_ && SDL_GetQueuedAudioSize(device_) == 0) {
      SDL_PauseAudioDevice(device_, 1);
      sounding_ = false;
    }
  }
  bool sounding() const { return sounding_; }

 private:
  void open_quietly() {
    tried_ = true;
    // Sound libraries report a machine without a sound card on standard error, line after
    // line; the bell is silent there and the user's terminal stays clean.
    const int saved_stderr = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_stderr >= 0 && null_fd >= 0) dup2(null_fd, 2);
    open_device();
    if (saved_stderr >= 0 && null_fd >= 0) dup2(saved_stderr, 2);
    if (saved_stderr >= 0) close(saved_stderr);
    if (null_fd >= 0) close(null_fd);
  }
  void open_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) return;
    const int samples = want.freq / 3;
    const double half_period = want.freq / (2.0 * 900.0);
    tone_.resize(samples);
    for (int i = 0; i < samples; ++i) {
      tone_[i] = static_cast<std::int16_t>((static_cast<int>(i / half_period) % 2) ? -4000 : 4000);
    }
  }

  SDL_AudioDeviceID device_ = 0;
  bool tried_ = false;
  bool sounding_ = false;
  std::vector<std::int16_t> tone_;
};

class WindowSession : public Session {
 public:
  WindowSession(const Options& options, KeyScript script, CaptureStore& captures, Trace& trace,
                SDL_Window* window)
      : Session(std::move(script), captures, trace), window_(window), frame_(options.aspect) {}

  ~WindowSession() override {
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  void on_step(platform::Machine& machine) override {
    const std::uint64_t now = SDL_GetTicks64();
    if (now - last_pump_ >= pump_interval_ms) {
      last_pump_ = now;
      pump(machine);
    }
    if (now - last_present_ >= present_interval_ms) present(machine, false);
  }

  void on_empty_poll(platform::Machine& machine) override {
    if (!script_used_up() && feed_script(machine)) return;
    present(machine, false);
    wait_for_key(machine, idle_wait_ms);
  }

  void on_hold_frame(platform::Machine& machine, int visible_ms) override {
    present(machine, false);
    // Keys of a script are typed without pauses, and a key already waiting is never kept
    // waiting for the flash.
    const platform::Keyboard& keyboard = machine.keyboard();
    if (!script_used_up() || !keyboard.empty() || keyboard.break_pending()) return;
    wait_for_key(machine, visible_ms);
  }

  void on_beep(platform::Machine& machine) override {
    Session::on_beep(machine);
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

 private:
  // Shows what changed on the emulated screen (and the note), drawing only the changed part.
  void present(const platform::Machine& machine, bool force) {
    last_present_ = SDL_GetTicks64();
    update_note(last_present_);
    bell_.settle();
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const std::vector<SDL_Rect> rects =
        frame_.draw(machine.adapter(), surface, force || needs_redraw_);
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
  bool pump(platform::Machine& machine) {
    bool delivered = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) delivered |= handle(event, machine);
    if (needs_redraw_) present(machine, true);
    return delivered;
  }

  // Waits up to ms for a key (a break and a pause count), showing the screen as it changes.
  // The only wake-ups are the end of the wait and the steps of a capture note.
  void wait_for_key(platform::Machine& machine, int ms) {
    const std::uint64_t deadline = SDL_GetTicks64() + static_cast<std::uint64_t>(ms);
    last_pump_ = SDL_GetTicks64();
    for (std::uint64_t now = last_pump_; now < deadline; now = SDL_GetTicks64()) {
      std::uint64_t until = deadline;
      if (const std::uint64_t change = next_note_change(); change != 0) {
        until = std::min(until, std::max(change, now));
      }
      if (bell_.sounding()) until = std::min(until, now + 50);
      SDL_Event event;
      if (!SDL_WaitEventTimeout(&event, static_cast<int>(until - now))) {
        present(machine, false);
        continue;
      }
      bool delivered = handle(event, machine);
      delivered |= pump(machine);
      if (delivered) return;
    }
  }

  bool handle(const SDL_Event& event, platform::Machine& machine) {
    switch (event.type) {
      case SDL_QUIT:
        machine.stop(0);
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) machine.stop(0);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESIZED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED ||
            event.window.event == SDL_WINDOWEVENT_SHOWN) {
          needs_redraw_ = true;
        }
        return false;
      case SDL_KEYDOWN:
        return key_down(event.key, machine);
      case SDL_KEYUP:
        if (event.key.keysym.sym == SDLK_LSHIFT && shift_alone_) left_shift_released();
        return false;
      default:
        return false;
    }
  }

  bool key_down(const SDL_KeyboardEvent& key, platform::Machine& machine) {
    const SDL_Keycode sym = key.keysym.sym;
    if (sym == SDLK_LSHIFT) {
      if (!key.repeat) shift_alone_ = true;
      return false;
    }
    shift_alone_ = false;
    other_key();
    const Uint16 mod = key.keysym.mod;
    DesktopKey desktop;
    desktop.key = key_id_from_sdl(sym);
    desktop.shift = (mod & KMOD_SHIFT) != 0;
    desktop.ctrl = (mod & KMOD_CTRL) != 0;
    desktop.alt = (mod & KMOD_ALT) != 0;
    desktop.caps_lock = (mod & KMOD_CAPS) != 0;
    // Ctrl+NumLock is the BIOS's pause, and on a PC it leaves the Num Lock state alone; the
    // desktop toggles its own Num Lock all the same, so that toggle is undone here.
    if (desktop.key == KeyId::num_lock && desktop.ctrl && !key.repeat) {
      num_lock_flipped_ = !num_lock_flipped_;
    }
    desktop.num_lock = ((mod & KMOD_NUM) != 0) != num_lock_flipped_;
    const std::optional<BiosAction> action = bios_action(desktop);
    if (!action) return false;
    switch (action->kind) {
      case BiosAction::Kind::key:
        machine.keyboard().push(action->key);
        return true;
      case BiosAction::Kind::ctrl_break:
        machine.keyboard().press_break();
        return true;
      case BiosAction::Kind::pause:
        if (key.repeat) return false;
        machine.keyboard().press_pause();
        return true;
      case BiosAction::Kind::fullscreen_toggle:
        if (!key.repeat) toggle_fullscreen();
        return false;
    }
    return false;
  }

  void left_shift_released() {
    shift_alone_ = false;
    const std::uint64_t now = SDL_GetTicks64();
    if (now - last_shift_ > double_shift_ms) other_key();
    last_shift_ = now;
    left_shift_alone();
  }

  void toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    needs_redraw_ = true;
  }

  SDL_Window* window_;
  WindowFrame frame_;
  Bell bell_;
  WindowNote note_;
  std::uint64_t flash_until_ = 0;
  std::uint64_t note_until_ = 0;
  bool num_lock_flipped_ = false;
  std::uint64_t last_pump_ = 0;
  std::uint64_t last_present_ = 0;
  std::uint64_t last_shift_ = 0;
  bool shift_alone_ = false;
  bool needs_redraw_ = true;
};

// The window's size: N times 640 wide, or the largest whole multiple that fits the desktop.
std::pair<int, int> window_size(const Options& options) {
  const int shape_h = options.aspect == Aspect::four_three ? 480 : 350;
  int scale = options.scale;
  if (scale == 0) {
    scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      while (640 * (scale + 1) <= usable.w * 9 / 10 && shape_h * (scale + 1) <= usable.h * 9 / 10) {
        ++scale;
      }
    }
  }
  return {640 * scale, shape_h * scale};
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
  SDL_SetWindowMinimumSize(window, 320, options.aspect == Aspect::four_three ? 240 : 175);
  if (!SDL_GetWindowSurface(window)) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<WindowSession>(options, std::move(script), captures, trace, window);
}

}  // namespace host

#include "host/window_session.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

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

// The bell: a PC speaker's square tone, queued to the audio device so it never blocks.
class Bell {
 public:
  Bell() {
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
  ~Bell() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
  }
  void ring() {
    if (device_ == 0) return;
    // A bell that is still sounding is not stacked up behind.
    if (SDL_GetQueuedAudioSize(device_) > tone_.size() * sizeof(std::int16_t) / 4) return;
    SDL_QueueAudio(device_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(std::int16_t)));
  }

 private:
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
    SDL_PauseAudioDevice(device_, 0);
  }

  SDL_AudioDeviceID device_ = 0;
  std::vector<std::int16_t> tone_;
};

class WindowSession : public Session {
 public:
  WindowSession(const Options& options, KeyScript script, CaptureStore& captures, Trace& trace,
                SDL_Window* window, SDL_Renderer* renderer)
      : Session(std::move(script), captures, trace),
        window_(window),
        renderer_(renderer),
        frame_(renderer, options.aspect) {}

  ~WindowSession() override {
    SDL_DestroyRenderer(renderer_);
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
    const std::string title = "fourplane - saved " + result.name;
    SDL_SetWindowTitle(window_, title.c_str());
  }

 private:
  void present(const platform::Machine& machine, bool force) {
    last_present_ = SDL_GetTicks64();
    frame_.present(machine.adapter(), force || needs_redraw_);
    needs_redraw_ = false;
  }

  // Handles every waiting event; true when one reached the keyboard.
  bool pump(platform::Machine& machine) {
    bool delivered = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) delivered |= handle(event, machine);
    if (needs_redraw_) present(machine, true);
    return delivered;
  }

  // Waits up to ms for a key (a break and a pause count), showing the screen as it changes.
  void wait_for_key(platform::Machine& machine, int ms) {
    const std::uint64_t deadline = SDL_GetTicks64() + static_cast<std::uint64_t>(ms);
    last_pump_ = SDL_GetTicks64();
    for (std::uint64_t now = last_pump_; now < deadline; now = SDL_GetTicks64()) {
      SDL_Event event;
      if (!SDL_WaitEventTimeout(&event, static_cast<int>(deadline - now))) continue;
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
        needs_redraw_ = true;
        return false;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        needs_redraw_ = true;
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
    desktop.num_lock = (mod & KMOD_NUM) != 0;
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
  SDL_Renderer* renderer_;
  WindowFrame frame_;
  Bell bell_;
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

// Whether the renderer is OpenGL running on the processor (no graphics card): SDL's own
// software renderer then costs a fraction of the processor time for the same picture.
bool draws_gl_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  const std::string name = info.name ? info.name : "";
  if (name != "opengl" && name != "opengles2") return false;
  using GetString = const unsigned char* (*)(unsigned int);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  constexpr unsigned int gl_renderer = 0x1F01;
  const unsigned char* text = get_string(gl_renderer);
  if (!text) return false;
  const std::string gl_name(reinterpret_cast<const char*>(text));
  return gl_name.find("llvmpipe") != std::string::npos ||
         gl_name.find("softpipe") != std::string::npos ||
         gl_name.find("swrast") != std::string::npos;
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
    error =
        "no display found (DISPLAY and WAYLAND_DISPLAY are not set); use --headless --keys FILE to "
        "run without a window";
    SDL_Quit();
    return nullptr;
  }
  const auto [w, h] = window_size(options);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Made for OpenGL from the start, so that neither renderer makes SDL recreate the window
  // (the software one draws on the window's surface); without OpenGL, a plain window.
  SDL_Window* window = SDL_CreateWindow("fourplane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        w, h, flags | SDL_WINDOW_OPENGL);
  if (!window) {
    window =
        SDL_CreateWindow("fourplane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  }
  if (!window) {
    error = std::string("cannot open a window (") + SDL_GetError() +
            "); use --headless --keys FILE to run without a window";
    SDL_Quit();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, 320, options.aspect == Aspect::four_three ? 240 : 175);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer && draws_gl_in_software(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<WindowSession>(options, std::move(script), captures, trace, window,
                                         renderer);
}

}  // namespace host

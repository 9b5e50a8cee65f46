#include "host/window/event_wait.h"

#include <SDL2/SDL_syswm.h>
#include <poll.h>

namespace host {

EventWait::EventWait(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    x11_display_ = info.info.x11.display;
  }
}

bool EventWait::next(SDL_Event& event, int ms) {
  if (!x11_display_) return SDL_WaitEventTimeout(&event, ms) != 0;
  if (SDL_PollEvent(&event)) return true;
  // Events SDL's last requests read with their replies are queued already and would not wake
  // the poll; XPending also sends what SDL left unsent.
  if (XPending(x11_display_) == 0) {
    pollfd connection{ConnectionNumber(x11_display_), POLLIN, 0};
    poll(&connection, 1, ms);
  }
  return SDL_PollEvent(&event);
}

}  // namespace host

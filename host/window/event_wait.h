#pragma once
#include <SDL2/SDL.h>

struct _XDisplay;  // Xlib's Display, kept out of the window's headers for its macros

namespace host {

// Waits for the window's next event without SDL's own wait on X11. That wait wakes itself by
// sending an event to the window through a second connection to the X server, at every event
// it handles while waiting; the one sent for the key that ends the editor can reach the
// server after the window is destroyed through the first connection, and the X error it
// draws ends the process with status 1 after a clean quit. Here the wait blocks on the
// connection itself, as SDL's does, so nothing is ever sent to the window. Other video
// drivers keep SDL's wait.
class EventWait {
 public:
  explicit EventWait(SDL_Window* window);

  // The next event, waiting up to ms for one; false when none came (events SDL handles
  // itself, or a signal, end the wait early as well).
  bool next(SDL_Event& event, int ms);

 private:
  _XDisplay* x11_display_ = nullptr;
};

}  // namespace host

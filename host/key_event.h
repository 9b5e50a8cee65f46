#pragma once
#include "host/bios_keys.h"

namespace host {

// A key going down or up on any desktop, as its front-end reports it in terms no front-end
// owns (SDL's key codes and the page's KeyboardEvent both come to this).
struct KeyEvent {
  DesktopKey key;
  bool down = true;
  bool repeat = false;  // a held key's repeat
  double time_ms = 0;   // when the front-end got it, on any clock that only goes forward
};

}  // namespace host

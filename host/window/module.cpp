// The one symbol the window module shows: fourplane looks it up after opening the module.
#include "host/front_end_loader.h"
#include "host/window/window.h"

extern "C" __attribute__((visibility("default"))) host::OpenWindow fourplane_window_front_end() {
  return host::open_window_session;
}

#pragma once
#include "host/run_program.h"

namespace host {

// The browser front-end (built only by emscripten, with Asyncify): runs the program on the
// page's drive, showing the screen in the page's canvas and taking keys from its events.
// The page's script (web/page.js) hands the module an object `page` that does the browser's
// part. Returns to the page as soon as the program first waits; the run then goes on from
// the page's events. A run that ends is never resumed: the page starts a new module.
int run_web_page(Program program);

}  // namespace host

#pragma once
#include "host/front_end.h"
#include "platform/machine.h"

namespace host {

using Program = void (*)(platform::Machine&);

// The whole life of the emulated PC: reads the options, sets up the front-end they ask for
// (headless, or the window that open_window opens), runs the program on the machine and
// returns the exit status. Without open_window only headless runs are possible.
int run_fourplane(int argc, const char* const* argv, Program program, OpenWindow open_window);

}  // namespace host

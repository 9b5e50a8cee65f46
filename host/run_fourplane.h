#pragma once
#include "platform/machine.h"

namespace host {

using Program = void (*)(platform::Machine&);

// The whole life of the emulated PC: reads the options, sets up the front-end they ask for,
// runs the program on the machine and returns the exit status.
int run_fourplane(int argc, const char* const* argv, Program program);

}  // namespace host

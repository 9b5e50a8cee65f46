#pragma once
#include "host/front_end.h"
#include "host/png_encoder.h"
#include "host/run_program.h"

namespace host {

// The whole life of the emulated PC: reads the options, sets up the front-end they ask for
// (headless, or the window that open_window opens), runs the program on the machine and
// returns the exit status. Without open_window only headless runs are possible.
// Captures' PNG files are encoded by libpng.
int run_fourplane(int argc, const char* const* argv, Program program, OpenWindow open_window);
// The same with another PNG encoder (the Node build has no libpng).
int run_fourplane(int argc, const char* const* argv, Program program, OpenWindow open_window,
                  const PngEncoder& png_encoder);

}  // namespace host

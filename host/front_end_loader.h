#pragma once
#include <string>

#include "host/front_end.h"

namespace host {

// The name of the function the window module exports: it returns the module's OpenWindow.
inline constexpr const char* window_module_entry = "fourplane_window_front_end";
using WindowModuleEntry = OpenWindow (*)();

// Opens the window module (fourplane-window.so) beside the running binary, or where the
// installed binary keeps it, and returns its OpenWindow; nothing and a one-line reason in
// error when it cannot be loaded. The module stays loaded for the rest of the run.
OpenWindow load_window_module(std::string& error);

// The same as an OpenWindow: loads the module on first use and opens its window.
std::unique_ptr<Session> open_window_from_module(const Options& options, KeyScript script,
                                                 CaptureStore& captures, Trace& trace,
                                                 std::string& error);

}  // namespace host

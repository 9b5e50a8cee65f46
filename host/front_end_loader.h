#pragma once
#include <string>

#include "host/front_end.h"

namespace host {

// The name of the function the window module exports: it returns the module's OpenWindow.
inline constexpr const char* window_module_entry = "fourplane_window_front_end";
using WindowModuleEntry = OpenWindow (*)();

// The same as an OpenWindow: loads the module on first use and opens its window.
std::unique_ptr<Session> open_window_from_module(const Options& options, KeyScript script,
                                                 CaptureStore& captures, Trace& trace,
                                                 std::string& error);

}  // namespace host

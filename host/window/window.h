#pragma once
#include <memory>
#include <string>

#include "host/front_end.h"

namespace host {

// Opens the SDL window front-end (an OpenWindow); on failure returns nothing and a one-line
// reason in error.
std::unique_ptr<Session> open_window_session(const Options& options, KeyScript script,
                                             CaptureStore& captures, Trace& trace,
                                             std::string& error);

}  // namespace host

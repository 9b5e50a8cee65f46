#pragma once
#include <memory>
#include <string>

#include "host/key_script.h"
#include "host/options.h"
#include "host/session.h"
#include "host/trace.h"

namespace host {

// Opens the window front-end; on failure returns nothing and a one-line reason in error.
std::unique_ptr<Session> open_window_session(const Options& options, KeyScript script, Trace& trace,
                                             std::string& error);

}  // namespace host

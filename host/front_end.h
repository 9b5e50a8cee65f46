#pragma once
#include <memory>
#include <string>

#include "host/key_script.h"
#include "host/options.h"
#include "host/session.h"
#include "host/trace.h"

namespace host {

// Opens a front-end with a window; on failure returns nothing and a one-line reason in error.
// The binary hands one to run_fourplane, so that the shared host code never links a window
// library itself.
using OpenWindow = std::unique_ptr<Session> (*)(const Options& options, KeyScript script,
                                                CaptureStore& captures, Trace& trace,
                                                std::string& error);

}  // namespace host

#include "host/window_session.h"

namespace host {

std::unique_ptr<Session> open_window_session(const Options&, KeyScript, Trace&,
                                             std::string& error) {
  error = "no display found; run with --headless --keys FILE to run without a window";
  return nullptr;
}

}  // namespace host

/*
 * Runs the program on a machine built around the host and turns its end into a status: 0 for a
 * plain return, otherwise what RunEnded carries.
 */
#include "host/run_program.h"

#include <cstdio>
#include <string>

#include "host/session.h"
#include "platform/machine.h"

namespace host {
namespace {

#if defined(__cpp_exceptions)
constexpr int output_failed_status = 1;

int output_failed(const OutputWriteFailed& failure) {
  std::fprintf(stderr, "fourplane: %s\n", failure.message.c_str());
  return output_failed_status;
}
#endif

}  // namespace

int run_program(const platform::MachineConfig& config, platform::Host& host, Program program,
                Trace& trace) {
  platform::Machine machine(config, host);
  int status = 0;
#if defined(__cpp_exceptions)
  try {
    // Nested so that the end line is traced after RunEnded too, while an OutputWriteFailed from
    // that line still reaches the outer catch.
    try {
      program(machine);
    } catch (const RunEnded& ended) {
      status = ended.status;
    }
    trace.line("end", std::to_string(status));
  } catch (const OutputWriteFailed& failure) {
    return output_failed(failure);
  }
#else
  // Without exceptions the run never comes back here: its host ends the process.
  program(machine);
  trace.line("end", std::to_string(status));
#endif
  return status;
}

void run_program_in_browser(const platform::MachineConfig& config, platform::Host& host,
                            Program program) {
  // Built on the first call only; a later call would reuse this machine, whatever its arguments.
  static platform::Machine machine(config, host);
  program(machine);
}

}  // namespace host

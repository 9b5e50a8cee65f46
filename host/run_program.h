#pragma once
#include "host/trace.h"
#include "platform/host.h"
#include "platform/machine_config.h"

namespace platform {
class Machine;
}

namespace host {

using Program = void (*)(platform::Machine&);

// Builds the emulated PC shown by this host and runs the program on it until it stops;
// returns the exit status after writing the trace's last line. A native run ends by the
// host's RunEnded; an output that fails ends it with status 1 and one line.
int run_program(const platform::MachineConfig& config, platform::Host& host, Program program,
                Trace& trace);

// The same for a browser host, which never unwinds a run: the machine lives on for the rest
// of the module, so that a run left suspended where it stands keeps what it points to.
void run_program_in_browser(const platform::MachineConfig& config, platform::Host& host,
                            Program program);

}  // namespace host

#pragma once
#include "app/program.h"
#include "platform/machine.h"

namespace fuzz {

// Where a run stands when the editor starts on a picture: what start-up, the name dialogue
// and the load left on the machine and in the program's state. Taken once, it lets a fuzzer
// start each input there, without the load's 7,001 reads and 112,016 stores.
class LoadedStart {
 public:
  // Runs start-up, the dialogue and the load on `machine`, whose host answers the dialogue
  // (two Enters take the sample picture), and keeps what they leave.
  explicit LoadedStart(platform::Machine& machine);
  // Goes on from there, as run_program does, on a machine of the same memory size: a fresh one,
  // or one that ran before (its files closed, as a run leaves them), whose display, console and
  // keyboard are set as the kept start had them.
  [[noreturn]] void run_editor(platform::Machine& machine) const;

 private:
  platform::EgaAdapter adapter_;
  platform::TextConsole console_;
  app::ProgramState state_;
};

}  // namespace fuzz

// The editor on the sample picture under any keys: it must end in one of its own ways (normal
// end, error report, break, keys used up), never crash, never touch the picture, and never
// make an error report, since the picture is valid (the status is 0 after a report too, so the
// rows are what tell). Each input starts where a real start with two Enters left the editor,
// taken once per process, so that its time goes to the keys: the start and the loader on any
// picture are the picture fuzzer's. Keys past the fourth ZOOM entry are not typed (see
// fuzz::keys_typed).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/fuzz_host.h"
#include "fuzz/loaded_start.h"

namespace {

platform::MachineConfig config_on(platform::MemoryDrive& drive) {
  platform::MachineConfig config;
  config.memory_drive = &drive;
  return config;
}

// The drive of every input, made once with the sample picture.
platform::MemoryDrive& sample_drive() {
  static const std::unique_ptr<platform::MemoryDrive> drive =
      fuzz::drive_with(fuzz::sample_picture());
  return *drive;
}

const fuzz::LoadedStart& sample_start() {
  static const fuzz::LoadedStart start = [] {
    static constexpr std::uint8_t two_enters[] = {'\r', '\r'};
    fuzz::KeyBytesHost host(two_enters);
    platform::Machine machine(config_on(sample_drive()), host);
    return fuzz::LoadedStart(machine);
  }();
  return start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::LoadedStart& start = sample_start();
  platform::MemoryDrive& drive = sample_drive();
  // One machine for all inputs, its memory kept: the run sets it as the kept start left it.
  static fuzz::KeyBytesHost host({});
  static platform::Machine machine(config_on(drive), host);
  host.type(fuzz::keys_typed(std::span(data, size)));
  const int status = fuzz::status_of([&] { start.run_editor(machine); });
  if (status != 0 && status != 3) std::abort();
  if (host.grid_parted()) std::abort();
  if (host.reported()) std::abort();
  if (!fuzz::holds_picture(drive, fuzz::sample_picture())) std::abort();
  // Gone before the input ends, so that each input frees all it took: more mallocs than frees
  // would look like a leak to libFuzzer.
  fuzz::remove_all_but_picture(drive);
  return 0;
}

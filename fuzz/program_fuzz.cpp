// The editor on the sample picture under any keys: it must end in one of its own ways (normal
// end, error report, break, keys used up), never crash, never touch the picture, and never
// make an error report, since the picture is valid (the status is 0 after a report too, so the
// rows are what tell). Each input starts where a real start with two Enters left the editor,
// taken once per process, so that its time goes to the keys: the start and the loader on any
// picture are the picture fuzzer's.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>

#include "fuzz/fuzz_host.h"
#include "fuzz/loaded_start.h"

namespace {

platform::MachineConfig drive_config() {
  platform::MachineConfig config;
  config.working_dir = fuzz::work_dir();
  return config;
}

const fuzz::LoadedStart& sample_start() {
  static const fuzz::LoadedStart start = [] {
    std::ofstream(fuzz::picture_path(), std::ios::binary | std::ios::trunc)
        << fuzz::sample_picture();
    static constexpr std::uint8_t two_enters[] = {'\r', '\r'};
    fuzz::KeyBytesHost host(two_enters);
    platform::Machine machine(drive_config(), host);
    return fuzz::LoadedStart(machine);
  }();
  return start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::LoadedStart& start = sample_start();
  fuzz::remove_zoom_scratch_file();
  fuzz::KeyBytesHost host(std::span(data, size));
  platform::Machine machine(drive_config(), host);
  const int status = fuzz::status_of([&] { start.run_editor(machine); });
  if (status != 0 && status != 3) std::abort();
  if (host.reported()) std::abort();
  if (!fuzz::file_holds(fuzz::picture_path(), fuzz::sample_picture())) std::abort();
  return 0;
}

// The whole program, from start-up, on any picture file and any keys: it must end in one of
// its own ways (normal end, error report, break, keys used up), never crash, and never touch
// the picture. On a valid picture (complete, every palette entry a colour) no key may lead to
// an error report: the status is 0 after a report too, so the rows are what tell.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "app/program.h"
#include "fuzz/fuzz_host.h"
#include "platform/palette.h"

namespace {

bool is_valid_picture(std::string_view picture) {
  if (picture.size() != platform::picture_file::complete_size) return false;
  for (int a = 0; a < platform::picture_file::palette_bytes; ++a) {
    if (static_cast<std::uint8_t>(picture[a]) >= platform::display_colour_count) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes say how many words of the rest are the picture file; the remainder
  // is keys.
  const unsigned length_word = data[0] << 8 | data[1];
  const std::size_t picture_size = std::min<std::size_t>(size - 2, length_word * 2);
  const std::string picture(reinterpret_cast<const char*>(data + 2), picture_size);
  const std::unique_ptr<platform::MemoryDrive> drive = fuzz::drive_with(picture);
  const std::span<const std::uint8_t> keys(data + 2 + picture_size, size - 2 - picture_size);

  // The name dialogue is answered first, so the keys reach the editor.
  std::string typed = "\r\r";
  typed.append(keys.begin(), keys.end());
  fuzz::KeyBytesHost host(
      std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));
  platform::MachineConfig config;
  config.memory_drive = drive.get();
  platform::Machine machine(config, host);
  const int status = fuzz::status_of([&] { app::run_program(machine); });
  if (status != 0 && status != 3) std::abort();
  if (host.grid_parted()) std::abort();
  if (host.reported() && is_valid_picture(picture)) std::abort();
  if (!fuzz::holds_picture(*drive, picture)) std::abort();
  return 0;
}

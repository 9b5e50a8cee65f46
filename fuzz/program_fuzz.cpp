// The whole program on any picture file and any keys: it must end in one of its own ways
// (normal end, error report, break, keys used up), never crash, and never touch the picture.
// On a valid picture (complete, every palette entry a colour) no key may lead to an error
// report: the status is 0 after a report too, so the rows are what tell.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "app/program.h"
#include "platform/machine.h"
#include "platform/palette.h"
#include "platform/picture_file.h"
#include "platform/scan_codes.h"

namespace {

namespace fs = std::filesystem;

struct Stopped {
  int status;
};

// Keys from bytes: most are characters, the top sixteen values are the keys the program
// gives meaning to by scan code, and a break or a pause.
class FuzzHost : public platform::Host {
 public:
  [[noreturn]] void on_stop(platform::HostPort&, int status) override { throw Stopped{status}; }
  explicit FuzzHost(std::span<const std::uint8_t> keys) : keys_(keys) {}
  void on_text_row(std::string_view row) override {
    // "MESSAGE in line N of module M at address SSSS:OOOO"; the break message has no place.
    reported_ |= row.find(" in line ") != std::string_view::npos &&
                 row.find(" of module ") != std::string_view::npos &&
                 row.find(" at address ") != std::string_view::npos;
  }
  bool reported() const { return reported_; }
  void on_empty_poll(platform::HostPort& port) override {
    if (next_ >= keys_.size()) port.stop(3);
    const std::uint8_t b = keys_[next_++];
    static constexpr std::uint8_t scans[] = {platform::scan::left,
                                             platform::scan::right,
                                             platform::scan::up,
                                             platform::scan::down,
                                             platform::scan::home,
                                             platform::scan::end,
                                             platform::scan::page_up,
                                             platform::scan::page_down,
                                             platform::scan::f1,
                                             platform::scan::insert,
                                             platform::scan::del,
                                             platform::scan::letters['G' - 'A'],
                                             platform::scan::letters['Q' - 'A']};
    if (b < 0xF0) {
      port.push_key(platform::Key::ordinary(b == 0 ? 'x' : b));
    } else if (b - 0xF0 < static_cast<int>(std::size(scans))) {
      port.push_key(platform::Key::extended(scans[b - 0xF0]));
    } else if (b == 0xFE) {
      port.press_pause();
    } else {
      port.press_break();
    }
  }

 private:
  std::span<const std::uint8_t> keys_;
  std::size_t next_ = 0;
  bool reported_ = false;
};

const std::string& sample_picture() {
  static const std::string bytes = [] {
    std::ifstream in(FOURPLANE_SAMPLE, std::ios::binary);
    std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (read.size() != platform::picture_file::complete_size) std::abort();
    return read;
  }();
  return bytes;
}

bool is_valid_picture(std::string_view picture) {
  if (picture.size() != platform::picture_file::complete_size) return false;
  for (int a = 0; a < platform::picture_file::palette_bytes; ++a) {
    if (static_cast<std::uint8_t>(picture[a]) >= platform::display_colour_count) return false;
  }
  return true;
}

const fs::path& work_dir() {
  static const fs::path dir = [] {
    const auto d =
        fs::temp_directory_path() / ("fourplane-fuzz-program-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes say how much of the rest is the picture file; the remainder is keys.
  // 0xFFFF stands for the sample picture, so that most inputs spend their bytes on keys.
  const unsigned length_word = data[0] << 8 | data[1];
  const std::size_t picture_size =
      length_word == 0xFFFF ? 0 : std::min<std::size_t>(size - 2, length_word * 2);
  const std::string picture =
      length_word == 0xFFFF ? sample_picture()
                            : std::string(reinterpret_cast<const char*>(data + 2), picture_size);
  const fs::path picture_path = work_dir() / "EGASCRNA.SCR";
  std::ofstream(picture_path, std::ios::binary | std::ios::trunc) << picture;
  const std::span<const std::uint8_t> keys(data + 2 + picture_size, size - 2 - picture_size);

  // The name dialogue is answered first, so the keys reach the editor.
  std::string typed = "\r\r";
  typed.append(keys.begin(), keys.end());
  FuzzHost host(std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));
  platform::MachineConfig config;
  config.working_dir = work_dir();
  int status = -1;
  {
    platform::Machine machine(config, host);
    try {
      app::run_program(machine);
    } catch (const Stopped& stopped) {
      status = stopped.status;
    }
  }
  if (status != 0 && status != 3) std::abort();
  if (host.reported() && is_valid_picture(picture)) std::abort();
  std::ifstream in(picture_path, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (after != picture) std::abort();
  return 0;
}

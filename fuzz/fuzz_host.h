#pragma once
// What the two program fuzzers share: a host that types the input's bytes as keys, the drive
// they run on, and the sample picture.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/machine.h"
#include "platform/picture_file.h"
#include "platform/scan_codes.h"

namespace fuzz {

struct Stopped {
  int status;
};

// Keys from bytes: most are characters, the top sixteen values are the keys the program
// gives meaning to by scan code, and a break or a pause. A hold of the screen passes at once:
// the only time here is the program's own steps.
class KeyBytesHost : public platform::Host {
 public:
  explicit KeyBytesHost(std::span<const std::uint8_t> keys) : keys_(keys) {}
  [[noreturn]] void on_stop(platform::HostPort&, int status) override { throw Stopped{status}; }
  void on_text_row(std::string_view row) override {
    // "MESSAGE in line N of module M at address SSSS:OOOO"; the break message has no place.
    reported_ |= row.find(" in line ") != std::string_view::npos &&
                 row.find(" of module ") != std::string_view::npos &&
                 row.find(" at address ") != std::string_view::npos;
  }
  void on_hold_frame(platform::HostPort&, int) override {}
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

// The drive, one per process, removed when the process ends by exiting (registered once the
// path is made, so that it is removed before the path itself is destroyed).
inline const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() /
                   ("fourplane-fuzz-program-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  [[maybe_unused]] static const int removal = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(work_dir(), ignored);
  });
  return dir;
}

inline const std::filesystem::path& picture_path() {
  static const std::filesystem::path path = work_dir() / "EGASCRNA.SCR";
  return path;
}

// Each input finds the drive as a fresh start would: no scratch file of an earlier input.
inline void remove_zoom_scratch_file() {
  std::error_code ignored;
  std::filesystem::remove(work_dir() / "ZOOM", ignored);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

// Whether the file holds exactly these bytes; read into one buffer kept for every input.
inline bool file_holds(const std::filesystem::path& path, std::string_view bytes) {
  static std::string read;
  read.resize(bytes.size() + 1);
  std::ifstream in(path, std::ios::binary);
  in.read(read.data(), static_cast<std::streamsize>(read.size()));
  return static_cast<std::size_t>(in.gcount()) == bytes.size() &&
         std::string_view(read.data(), bytes.size()) == bytes;
}

inline const std::string& sample_picture() {
  static const std::string bytes = [] {
    std::string read = read_file(FOURPLANE_SAMPLE);
    if (read.size() != platform::picture_file::complete_size) std::abort();
    return read;
  }();
  return bytes;
}

// Runs the program until it stops; its status.
template <class F>
int status_of(F run) {
  try {
    run();
  } catch (const Stopped& stopped) {
    return stopped.status;
  }
  std::abort();  // a run ends only by stopping
}

}  // namespace fuzz

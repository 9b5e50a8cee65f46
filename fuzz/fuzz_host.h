#pragma once
// What the two program fuzzers share: a host that types the input's bytes as keys, the drive
// they run on, and the sample picture.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/memory_drive.h"
#include "platform/picture_file.h"
#include "platform/scan_codes.h"
#include "zoom/zoom_layout.h"

namespace fuzz {

struct Stopped {
  int status;
};

// Whether ZOOM Edit Mode is on view: its page is the only one shown but page 0.
inline bool shows_zoom(const platform::EgaAdapter& adapter) {
  return adapter.mode == platform::DisplayMode::graphics && adapter.visible_page == 1;
}

// In ZOOM Edit Mode, while the program waits for a key, each cell of the grid (at its middle,
// where the grid cursor stands) shows its pixel of the full-size copy, the grid-line attribute
// as 0: painting changes both at once, so a fault that parts the cursors shows here.
// Row by row: a row of the copy and the row of cell middles beside it read as runs, a byte at
// a time, rather than 3,362 pixels one by one after every input.
inline bool grid_shows_copy(const platform::EgaAdapter& adapter) {
  constexpr int cells_width = zoom::cell_pitch * zoom::block_last + 1;
  std::array<std::uint8_t, zoom::zoom_block_size> copy;
  std::array<std::uint8_t, cells_width> cells;
  for (int j = 0; j < zoom::zoom_block_size; ++j) {
    adapter.memory.read_run(1, zoom::full_size_copy.y + j, zoom::full_size_copy.x,
                            zoom::zoom_block_size, copy.data());
    adapter.memory.read_run(1, zoom::grid_top + zoom::grid_cursor_offset + zoom::cell_pitch * j,
                            zoom::grid_left + zoom::grid_cursor_offset, cells_width, cells.data());
    for (int i = 0; i < zoom::zoom_block_size; ++i) {
      const int shown = copy[i] == zoom::grid_line_attribute ? 0 : copy[i];
      if (cells[zoom::cell_pitch * i] != shown) return false;
    }
  }
  return true;
}

// Keys from bytes: most are characters, the top sixteen values are the keys the program
// gives meaning to by scan code, and a break or a pause. A hold of the screen passes at once:
// the only time here is the program's own steps.
class KeyBytesHost : public platform::Host {
 public:
  explicit KeyBytesHost(std::span<const std::uint8_t> keys) : keys_(keys) {}
  // Types these keys from the first, as a new host would.
  void type(std::span<const std::uint8_t> keys) {
    keys_ = keys;
    next_ = 0;
    reported_ = false;
    ending_ = false;
    in_pause_ = false;
    grid_parted_ = false;
  }
  [[noreturn]] void on_stop(platform::HostPort&, int status) override { throw Stopped{status}; }
  void on_text_row(std::string_view row) override {
    // "MESSAGE in line N of module M at address SSSS:OOOO"; the break message has no place.
    reported_ |= row.find(" in line ") != std::string_view::npos &&
                 row.find(" of module ") != std::string_view::npos &&
                 row.find(" at address ") != std::string_view::npos;
  }
  // The error report and the break message: written over whatever the screen shows.
  void on_console_line(std::string_view) override { ending_ = true; }
  // A pause holds the program between two steps of an operation, where the grid and the copy
  // may part for a moment (a cell painted, its pixel not yet): the key that ends it is the
  // next one typed.
  void on_pause_taken() override { in_pause_ = true; }
  void on_hold_frame(platform::HostPort&, int) override {}
  bool reported() const { return reported_; }
  // Whether the keys ran out in ZOOM Edit Mode with a cell of the grid that does not show its
  // pixel of the copy (not once a message is on the screen: a break's or a report's lies over
  // the grid, and the program waits for a key to end; nor in a pause).
  bool grid_parted() const { return grid_parted_; }
  void on_empty_poll(platform::HostPort& port) override {
    if (next_ >= keys_.size()) {
      grid_parted_ =
          !ending_ && !in_pause_ && shows_zoom(port.adapter()) && !grid_shows_copy(port.adapter());
      port.stop(3);
    }
    const std::uint8_t b = keys_[next_++];
    if (b != 0xFE) in_pause_ = false;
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
  bool ending_ = false;
  bool in_pause_ = false;
  bool grid_parted_ = false;
};

// The keys of an input that the program fuzzer types: those before its fifth Z. Each Z on the
// main screen is a ZOOM entry, which under the sanitizers costs a hundred times a key in ZOOM
// Edit Mode or on the main screen, and as the kept corpus grew, inputs of dozens of entries
// slowed the runs to under half their first speed. Four entries reach all an entry can (the
// second finds the painting colour and the picture the first left); the keys between them are
// not limited.
inline constexpr int most_zoom_entries = 4;
inline std::span<const std::uint8_t> keys_typed(std::span<const std::uint8_t> input) {
  int entries = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if ((input[i] == 'z' || input[i] == 'Z') && ++entries > most_zoom_entries) {
      return input.first(i);
    }
  }
  return input;
}

inline constexpr std::string_view picture_name = "EGASCRNA.SCR";

// The drive of one input, kept in memory so that the records of a ZOOM entry cost no system
// calls: the picture alone, as a fresh start finds it.
inline std::unique_ptr<platform::MemoryDrive> drive_with(std::string_view picture) {
  auto drive = std::make_unique<platform::MemoryDrive>();
  if (drive->put_file(picture_name, picture) != platform::DosError::none) std::abort();
  return drive;
}

// Each input of a fuzzer that keeps one drive finds it as a fresh start would: the picture
// alone, which each input is checked to leave as it was.
inline void remove_all_but_picture(platform::MemoryDrive& drive) {
  for (const std::string& name : drive.names()) {
    if (name != picture_name) drive.remove_file(name);
  }
}

// Whether the drive still holds the picture, byte for byte.
inline bool holds_picture(const platform::MemoryDrive& drive, std::string_view picture) {
  const std::vector<std::uint8_t>* bytes = drive.file(picture_name);
  return bytes && bytes->size() == picture.size() &&
         (picture.empty() || std::memcmp(bytes->data(), picture.data(), picture.size()) == 0);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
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

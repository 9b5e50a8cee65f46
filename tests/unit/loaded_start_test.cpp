// The program fuzzer starts each input from a start kept once, on a drive kept in memory and
// on one machine for all inputs: it must see what a whole run shows. For each row of keys, a
// run from start-up (two Enters, then the keys) and a run from the kept start must end the same
// way, having written the same text rows, held the screen and beeped as often, and left the
// same display, palette and files.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "fuzz/loaded_start.h"
#include "tests/support/fourplane_run.h"

namespace {

namespace fs = std::filesystem;

class RecordingHost : public fuzz::KeyBytesHost {
 public:
  explicit RecordingHost(std::string_view keys) : KeyBytesHost({}) { type(keys); }
  // Types these keys as a new host would, and records afresh.
  void type(std::string_view keys) {
    KeyBytesHost::type({reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size()});
    rows.clear();
    holds = 0;
    beeps = 0;
  }
  void on_text_row(std::string_view row) override {
    rows.emplace_back(row);
    KeyBytesHost::on_text_row(row);
  }
  void on_hold_frame(platform::HostPort&, int) override { ++holds; }
  void on_beep(platform::HostPort&) override { ++beeps; }
  std::vector<std::string> rows;
  int holds = 0;
  int beeps = 0;
};

struct Outcome {
  int status = -1;
  std::vector<std::string> rows;
  int holds = 0;
  int beeps = 0;
  platform::EgaAdapter adapter;
  std::vector<std::string> files;
  std::string zoom_file;
};

// Where a run keeps its files: a host directory, or a drive in memory; either holds the sample
// picture to begin with.
class Drive {
 public:
  explicit Drive(bool in_memory) {
    if (in_memory) {
      memory_.emplace();
      EXPECT_EQ(memory_->put_file("EGASCRNA.SCR", fuzz::sample_picture()),
                platform::DosError::none);
    } else {
      dir_.emplace();
      dir_->write("EGASCRNA.SCR", fuzz::sample_picture());
    }
  }
  platform::MachineConfig config() {
    platform::MachineConfig config;
    if (memory_) {
      config.memory_drive = &*memory_;
    } else {
      config.working_dir = dir_->pc();
    }
    return config;
  }
  std::vector<std::string> files() const {
    return memory_ ? memory_->names() : fourplane_test::names_in(dir_->pc());
  }
  std::string zoom_file() const {
    if (!memory_) return dir_->exists("ZOOM") ? dir_->read("ZOOM") : "";
    const std::vector<std::uint8_t>* bytes = memory_->file("ZOOM");
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
  platform::MemoryDrive* memory() { return memory_ ? &*memory_ : nullptr; }

 private:
  std::optional<fourplane_test::Workdir> dir_;
  std::optional<platform::MemoryDrive> memory_;
};

// How a run ended on a machine; `start` runs it from the kept start.
Outcome outcome_of(platform::Machine& machine, RecordingHost& host, const fuzz::LoadedStart* start,
                   const Drive& drive, std::vector<std::string> rows_before) {
  Outcome outcome;
  outcome.status = fuzz::status_of([&] {
    if (start) {
      start->run_editor(machine);
    } else {
      app::run_program(machine);
    }
  });
  outcome.rows = std::move(rows_before);
  outcome.rows.insert(outcome.rows.end(), host.rows.begin(), host.rows.end());
  outcome.holds = host.holds;
  outcome.beeps = host.beeps;
  outcome.adapter = machine.adapter();
  outcome.files = drive.files();
  outcome.zoom_file = drive.zoom_file();
  return outcome;
}

// The same on a machine of its own.
Outcome run(const std::string& keys, const fuzz::LoadedStart* start,
            std::vector<std::string> rows_before, Drive& drive) {
  RecordingHost host(keys);
  platform::Machine machine(drive.config(), host);
  return outcome_of(machine, host, start, drive, std::move(rows_before));
}

// The start kept on a run that takes the sample picture, and the rows it wrote.
struct KeptStart {
  explicit KeptStart(Drive& drive) {
    RecordingHost host("\r\r");
    platform::Machine machine(drive.config(), host);
    start.emplace(machine);
    rows = host.rows;
  }
  std::optional<fuzz::LoadedStart> start;
  std::vector<std::string> rows;
};

bool same_display(const platform::EgaAdapter& a, const platform::EgaAdapter& b) {
  for (int page = 0; page < a.memory.page_count(); ++page) {
    for (int p = 0; p < a.memory.plane_count(); ++p) {
      if (std::memcmp(a.memory.plane_data(p, page), b.memory.plane_data(p, page),
                      platform::page_stride) != 0)
        return false;
    }
  }
  return a.palette.registers == b.palette.registers && a.mode == b.mode &&
         a.active_page == b.active_page && a.visible_page == b.visible_page;
}

// The bytes as the fuzzer types them: F0 to F3 Left, Right, Up, Down; F4 Home; F7 PgDn;
// F8 F1; FE Ctrl+NumLock; FF Ctrl+Break.
const std::vector<std::string> key_rows = {
    "g",
    "",
    "x\xf8\xf0\xf3g",
    "zlg",
    "z\xf3\xf3\xf1"
    "b\xf1\xf1"
    "c\xf0"
    "cc\xf4j\xf7s\xf1zs"
    "g",
    "zf\xf1"
    "fcbl\xf3",
    "pppprPg",
    "hxg",
    "w x\xf1g",
    "z\xf2\xf2\xfe\xff",
    "\xf1\xf1\xff",
    "Z"
    "BCCCCCCCCC\xf3\xf3\xf3"
    "S"
    "z"
    "\xf0\xf0"
    "L"
    "p"
    "g",
};

void expect_same(const Outcome& kept, const Outcome& whole) {
  EXPECT_EQ(kept.status, whole.status);
  EXPECT_EQ(kept.rows, whole.rows);
  EXPECT_EQ(kept.holds, whole.holds);
  EXPECT_EQ(kept.beeps, whole.beeps);
  EXPECT_TRUE(same_display(kept.adapter, whole.adapter));
  EXPECT_EQ(kept.files, whole.files);
  EXPECT_EQ(kept.zoom_file, whole.zoom_file);
}

TEST(LoadedStart, RunsTheEditorAsAWholeRunDoes) {
  for (const std::string& k : key_rows) {
    SCOPED_TRACE("keys \"" + k + "\"");
    Drive whole_drive(false);
    const Outcome whole = run("\r\r" + k, nullptr, {}, whole_drive);
    Drive kept_drive(false);
    const KeptStart kept(kept_drive);
    expect_same(run(k, &*kept.start, kept.rows, kept_drive), whole);
  }
}

// As the program fuzzer runs it: the drive in memory, and one machine and host for all inputs,
// each input after another that left its keys, a pause, a break, a scratch file and a display
// of its own behind.
TEST(LoadedStart, RunsOnTheDriveInMemoryAndAUsedMachineAsAWholeRunDoes) {
  Drive drive(true);
  const KeptStart kept(drive);
  RecordingHost host("");
  platform::Machine machine(drive.config(), host);
  const std::string before =
      "z\xf1\xf1"
      "b\xfe";
  for (const std::string& k : key_rows) {
    SCOPED_TRACE("keys \"" + k + "\"");
    Drive whole_drive(false);
    const Outcome whole = run("\r\r" + k, nullptr, {}, whole_drive);
    for (const std::string& leftover : {before, std::string("\xf3") + "\xff"}) {
      host.type(leftover);
      outcome_of(machine, host, &*kept.start, drive, {});
      fuzz::remove_all_but_picture(*drive.memory());
      host.type(k);
      expect_same(outcome_of(machine, host, &*kept.start, drive, kept.rows), whole);
      fuzz::remove_all_but_picture(*drive.memory());
    }
  }
}

// The program fuzzer's check of ZOOM Edit Mode where its keys run out: each cell of the grid
// shows its pixel of the full-size copy. It holds after painting, and a cell or a pixel of the
// copy changed alone breaks it.
TEST(KeyBytesHost, TellsWhenACellOfTheZoomGridPartsFromItsPixel) {
  Drive drive(true);
  const KeptStart kept(drive);
  // ZOOM Edit Mode, moves, Pen-Down Mode, colours changed and painted, a colour taken.
  const std::string keys =
      "z\xf1\xf1"
      "b\xf3"
      "cc\xf3\xf0"
      "f\xf2";
  RecordingHost host(keys);
  platform::Machine machine(drive.config(), host);
  const Outcome outcome = outcome_of(machine, host, &*kept.start, drive, {});
  ASSERT_EQ(outcome.status, 3);
  ASSERT_TRUE(fuzz::shows_zoom(outcome.adapter));
  EXPECT_FALSE(host.grid_parted());
  EXPECT_TRUE(fuzz::grid_shows_copy(outcome.adapter));
  // Elsewhere there is no grid to look at: page 1 holds what the help screen kept there.
  host.type("hx");
  const Outcome elsewhere = outcome_of(machine, host, &*kept.start, drive, {});
  ASSERT_EQ(elsewhere.status, 3);
  EXPECT_FALSE(fuzz::shows_zoom(elsewhere.adapter));
  ASSERT_FALSE(fuzz::grid_shows_copy(elsewhere.adapter));
  EXPECT_FALSE(host.grid_parted());

  struct Change {
    const char* what;
    services::Point at;
    int attribute;
    bool shows_copy;
  };
  // Block pixel (3, 5) stands at (53, 55) in the copy, its cell's middle at (128, 48).
  const std::vector<Change> changes = {
      {"a cell", {128, 48}, 7, false},
      {"a cell's corner only", {125, 45}, 7, true},
      {"a pixel of the copy", {53, 55}, 7, false},
      {"a pixel of the copy to the grid lines' attribute", {53, 55}, 8, false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    platform::EgaAdapter adapter = outcome.adapter;
    // Both made another attribute than they hold now, so that the change is a change.
    platform::DisplayMemory& memory = adapter.memory;
    memory.set_pixel(1, 128, 48, 2);
    memory.set_pixel(1, 53, 55, 2);
    memory.set_pixel(1, 125, 45, 2);
    ASSERT_TRUE(fuzz::grid_shows_copy(adapter));
    memory.set_pixel(1, change.at.x, change.at.y, static_cast<std::uint8_t>(change.attribute));
    EXPECT_EQ(fuzz::grid_shows_copy(adapter), change.shows_copy);
  }
  // The grid lines' attribute in the copy shows as 0 in its cell.
  platform::EgaAdapter adapter = outcome.adapter;
  adapter.memory.set_pixel(1, 53, 55, 8);
  adapter.memory.set_pixel(1, 128, 48, 0);
  EXPECT_TRUE(fuzz::grid_shows_copy(adapter));
}

// A break in ZOOM Edit Mode puts its message over the grid and waits for a key to end: where
// the keys run out then, the grid is no longer what the check looks at.
TEST(KeyBytesHost, LooksAtNoGridUnderABreaksMessage) {
  Drive drive(true);
  const KeptStart kept(drive);
  RecordingHost host(
      "z\xf1"
      "b\xf3\xff");
  platform::Machine machine(drive.config(), host);
  const Outcome outcome = outcome_of(machine, host, &*kept.start, drive, {});
  ASSERT_EQ(outcome.status, 3);
  ASSERT_TRUE(fuzz::shows_zoom(outcome.adapter));
  ASSERT_FALSE(fuzz::grid_shows_copy(outcome.adapter));
  EXPECT_FALSE(host.grid_parted());
}

// An input's keys are typed up to its fifth Z, upper or lower case, wherever the Zs stand.
TEST(ProgramFuzzer, TypesKeysUpToTheFifthZoomEntry) {
  struct Case {
    std::string input;
    std::string typed;
  };
  const Case cases[] = {
      {"", ""},
      {"x\xf1h", "x\xf1h"},
      {"zzzz", "zzzz"},
      {"zlzlzlzlzl", "zlzlzlzl"},
      {"ZxzxZxzxZx", "ZxzxZxzx"},
      {"zzzzz", "zzzz"},
      {"\xf0zsz\xf1zlzbbbbz\xf2", "\xf0zsz\xf1zlzbbbb"},
  };
  for (const Case& c : cases) {
    const auto bytes = std::as_bytes(std::span(c.input));
    const std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
    const std::span<const std::uint8_t> typed = fuzz::keys_typed(input);
    EXPECT_EQ(std::string(typed.begin(), typed.end()), c.typed) << c.input;
  }
}

}  // namespace

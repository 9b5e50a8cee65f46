// The program fuzzer starts each input from a start kept once: it must see what a whole run
// shows. For each row of keys, a run from start-up (two Enters, then the keys) and a run from
// the kept start must end the same way, having written the same text rows, held the screen
// and beeped as often, and left the same display, palette and files.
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
  RecordingHost(std::string_view keys, std::vector<std::string>& rows)
      : KeyBytesHost({reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size()}),
        rows_(rows) {}
  void on_text_row(std::string_view row) override {
    rows_.emplace_back(row);
    KeyBytesHost::on_text_row(row);
  }
  void on_hold_frame(platform::HostPort&, int) override { ++holds; }
  void on_beep(platform::HostPort&) override { ++beeps; }
  int holds = 0;
  int beeps = 0;

 private:
  std::vector<std::string>& rows_;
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

// How a run on a drive holding the sample picture ended; `start` runs it from the kept start.
Outcome run(const std::string& keys, const fuzz::LoadedStart* start,
            std::vector<std::string> rows_before, const fourplane_test::Workdir& dir) {
  Outcome outcome;
  outcome.rows = std::move(rows_before);
  RecordingHost host(keys, outcome.rows);
  platform::MachineConfig config;
  config.working_dir = dir.pc();
  platform::Machine machine(config, host);
  outcome.status = fuzz::status_of([&] {
    if (start) {
      start->run_editor(machine);
    } else {
      app::run_program(machine);
    }
  });
  outcome.holds = host.holds;
  outcome.beeps = host.beeps;
  outcome.adapter = machine.adapter();
  outcome.files = fourplane_test::names_in(dir.pc());
  if (dir.exists("ZOOM")) outcome.zoom_file = dir.read("ZOOM");
  return outcome;
}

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

TEST(LoadedStart, RunsTheEditorAsAWholeRunDoes) {
  // The bytes as the fuzzer types them: F0 to F3 Left, Right, Up, Down; F4 Home; F7 PgDn;
  // F8 F1; FE Ctrl+NumLock; FF Ctrl+Break.
  const std::vector<std::string> keys = {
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
  for (const std::string& k : keys) {
    SCOPED_TRACE("keys \"" + k + "\"");
    const fourplane_test::Workdir whole_dir;
    whole_dir.write("EGASCRNA.SCR", fuzz::sample_picture());
    const Outcome whole = run("\r\r" + k, nullptr, {}, whole_dir);

    const fourplane_test::Workdir kept_dir;
    kept_dir.write("EGASCRNA.SCR", fuzz::sample_picture());
    std::vector<std::string> start_rows;
    std::optional<fuzz::LoadedStart> start;
    {
      RecordingHost host("\r\r", start_rows);
      platform::MachineConfig config;
      config.working_dir = kept_dir.pc();
      platform::Machine machine(config, host);
      start.emplace(machine);
    }
    const Outcome kept = run(k, &*start, start_rows, kept_dir);

    EXPECT_EQ(kept.status, whole.status);
    EXPECT_EQ(kept.rows, whole.rows);
    EXPECT_EQ(kept.holds, whole.holds);
    EXPECT_EQ(kept.beeps, whole.beeps);
    EXPECT_TRUE(same_display(kept.adapter, whole.adapter));
    EXPECT_EQ(kept.files, whole.files);
    EXPECT_EQ(kept.zoom_file, whole.zoom_file);
  }
}

}  // namespace

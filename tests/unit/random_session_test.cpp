// Long random sessions: seeded random keys over every mode, with the invariants that hold by
// construction checked each time the program looks for a key.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "app/program.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "tests/support/fourplane_run.h"

namespace {

using platform::Key;

// Picks keys with weights that keep the editor busy in every mode and end a run now and
// then, by "g", by the save reminder and its exit, or by a break.
Key random_key(std::mt19937& random, bool& break_now) {
  break_now = false;
  const int roll = static_cast<int>(random() % 1000);
  static constexpr std::uint8_t scans[] = {
      platform::scan::left,    platform::scan::right,     platform::scan::up,
      platform::scan::down,    platform::scan::home,      platform::scan::end,
      platform::scan::page_up, platform::scan::page_down, platform::scan::f1,
      platform::scan::insert,  platform::scan::del,       platform::scan::letters['G' - 'A']};
  if (roll < 450) return Key::extended(scans[random() % 8]);
  if (roll < 470) return Key::extended(scans[8 + random() % 4]);
  if (roll < 478) return Key::ordinary(random() % 2 ? 'z' : 'Z');
  if (roll < 490) return Key::ordinary(random() % 2 ? 's' : 'l');
  if (roll < 600) return Key::ordinary("cCfFbBjJ"[random() % 8]);
  if (roll < 640) return Key::ordinary("pPrR"[random() % 4]);
  if (roll < 645) return Key::ordinary('h');
  if (roll < 646) return Key::ordinary(random() % 2 ? 'g' : 'w');
  if (roll < 647) {
    break_now = true;
    return {};
  }
  return Key::ordinary(static_cast<std::uint8_t>(1 + random() % 254));
}

struct Stopped {
  int status;
};

class RandomHost : public platform::Host {
 public:
  [[noreturn]] void on_stop(platform::HostPort&, int status) override { throw Stopped{status}; }
  RandomHost(std::uint32_t seed, app::ProgramState& state, long keys_left)
      : random_(seed), state_(state), keys_left_(keys_left) {}

  long keys_given() const { return keys_given_; }
  long keys_left() const { return keys_left_; }
  // Whether a key that can end the program was given: "g" (on the main screen and in the
  // save reminder) or a break. A run that ends with status 0 and without one ended wrongly.
  bool gave_an_ending_key() const { return gave_an_ending_key_; }
  const std::vector<std::string>& rows() const { return rows_; }

  void on_text_row(std::string_view row) override { rows_.emplace_back(row); }

  void on_empty_poll(platform::HostPort& port) override {
    check(port);
    if (::testing::Test::HasFatalFailure() || keys_left_ <= 0) port.stop(3);
    --keys_left_;
    ++keys_given_;
    if (keys_given_ <= 2) {  // the name and the confirmation
      port.push_key(Key::ordinary(13));
      return;
    }
    bool break_now = false;
    const Key key = random_key(random_, break_now);
    if (break_now) {
      gave_an_ending_key_ = true;
      port.press_break();
    } else {
      gave_an_ending_key_ |= key.character == 'g' || key.character == 'G';
      port.push_key(key);
    }
  }

 private:
  // The bounds and the layout are written out here on purpose, as an oracle independent of
  // the program's own constants.
  void check(const platform::HostPort& port) {
    const services::Point cursor = state_.main_screen.main_cursor;
    ASSERT_GE(cursor.x, 6);
    ASSERT_LE(cursor.x, 599);
    ASSERT_GE(cursor.y, 5);
    ASSERT_LE(cursor.y, 309);
    ASSERT_EQ(cursor.y % 2, 1);
    const zoom::ZoomEditorState& zoom = state_.zoom_editor;
    ASSERT_NE(zoom.painting_colour, 8);
    ASSERT_GE(zoom.painting_colour, 0);
    ASSERT_LE(zoom.painting_colour, 15);

    const platform::EgaAdapter& adapter = port.adapter();
    if (adapter.mode != platform::DisplayMode::graphics || adapter.visible_page != 1) return;
    // In ZOOM Edit Mode: the cursors designate one block pixel, and page 0 holds the
    // picture, changed since the last stay at most inside that stay's block.
    const int i = zoom.pixel_cursor.x - 50, j = zoom.pixel_cursor.y - 50;
    ASSERT_TRUE(i >= 0 && i <= 40 && j >= 0 && j <= 40) << i << "," << j;
    ASSERT_EQ(zoom.grid_cursor.x, 104 + 8 * i);
    ASSERT_EQ(zoom.grid_cursor.y, 8 + 8 * j);
    std::vector<std::uint8_t> page0;
    for (int plane = 0; plane < 4; ++plane) {
      const std::uint8_t* data = adapter.memory.plane_data(plane, 0);
      page0.insert(page0.end(), data, data + platform::page_bytes);
    }
    if (!reference_.empty()) {
      for (std::size_t n = 0; n < page0.size(); ++n) {
        const std::uint8_t changed = page0[n] ^ reference_[n];
        if (changed == 0) continue;
        const int offset = static_cast<int>(n % platform::page_bytes);
        const int y = offset / 80;
        for (int bit = 0; bit < 8; ++bit) {
          if (!(changed & (0x80 >> bit))) continue;
          const int x = offset % 80 * 8 + bit;
          const bool inside = x >= last_block_.x && x <= last_block_.x + 40 && y >= last_block_.y &&
                              y <= last_block_.y + 40;
          ASSERT_TRUE(inside) << "page 0 changed at " << x << "," << y;
        }
      }
    }
    reference_ = std::move(page0);
    last_block_ = cursor;
  }

  std::mt19937 random_;
  app::ProgramState& state_;
  long keys_left_;
  long keys_given_ = 0;
  bool gave_an_ending_key_ = false;
  std::vector<std::string> rows_;
  std::vector<std::uint8_t> reference_;
  services::Point last_block_;
};

TEST(RandomSession, InvariantsHoldOverAHundredThousandKeys) {
  fourplane_test::Workdir dir;
  const std::string sample = fourplane_test::read_file(FOURPLANE_SAMPLE);
  dir.write("EGASCRNA.SCR", sample);
  long keys_checked = 0;
  int runs = 0;
  // A run averages some 300 keys; far more runs than this means runs end far too soon.
  constexpr int most_runs = 2000;
  for (std::uint32_t seed = 1; keys_checked < 100'000; ++seed) {
    ASSERT_LT(runs, most_runs) << "runs end too soon: " << keys_checked << " keys in " << runs
                               << " runs";
    SCOPED_TRACE("seed " + std::to_string(seed));
    app::ProgramState state;
    RandomHost host(seed, state, 5000);
    platform::MachineConfig config;
    config.working_dir = dir.pc();
    platform::Machine machine(config, host);
    int status = -1;
    try {
      app::run_program(machine, state);
    } catch (const Stopped& stopped) {
      status = stopped.status;
    }
    if (HasFatalFailure()) return;
    ASSERT_TRUE(status == 0 || status == 3) << status;
    // On this valid picture no key leads to an error report; the break message is no error.
    for (const std::string& row : host.rows()) {
      ASSERT_FALSE(fourplane_test::is_any_report_row(row)) << row;
    }
    if (status == 0) {
      ASSERT_TRUE(host.gave_an_ending_key())
          << "the run ended after " << host.keys_given() << " keys, none of which ends it";
    }
    keys_checked += host.keys_given();
    ++runs;
    ASSERT_TRUE(dir.read("EGASCRNA.SCR") == sample) << "the picture file changed";
  }
  std::printf("random sessions: %d runs, %ld keys checked\n", runs, keys_checked);
}

}  // namespace

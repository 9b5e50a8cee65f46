// The grid cursor as the window shows it. A capture never sees the flash (the box is drawn and
// taken away again between two looks at the keyboard), but the window presents the screen while
// the flash is held: this host keeps the screen at each hold and at each look at the keyboard.
// And when the main screen's cross-hair flashes: where its commands come back.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>

#include "app/program.h"
#include "main_screen/main_screen.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "tests/support/fourplane_run.h"

namespace {

using platform::Key;

struct Stopped {
  int status;
};

using Screen = std::vector<std::uint8_t>;  // attributes of the visible page, row by row

class FlashHost : public platform::Host {
 public:
  explicit FlashHost(std::deque<Key> keys) : keys_(std::move(keys)) {}

  [[noreturn]] void on_stop(platform::HostPort&, int status) override { throw Stopped{status}; }
  void on_empty_poll(platform::HostPort& port) override {
    if (keys_.empty()) port.stop(3);
    port.push_key(keys_.front());
    keys_.pop_front();
  }
  void on_hold_frame(platform::HostPort& port, int) override { held_.push_back(screen(port)); }
  void on_keyboard_check(platform::HostPort& port) override {
    // The screen as the last hold left it, once the flash is over.
    if (after_.size() < held_.size()) after_.push_back(screen(port));
  }

  const std::vector<Screen>& held() const { return held_; }
  const std::vector<Screen>& after() const { return after_; }

 private:
  static Screen screen(const platform::HostPort& port) {
    const platform::EgaAdapter& adapter = port.adapter();
    Screen pixels;
    pixels.reserve(static_cast<std::size_t>(platform::screen_width) * platform::screen_height);
    for (int y = 0; y < platform::screen_height; ++y) {
      for (int x = 0; x < platform::screen_width; ++x) {
        pixels.push_back(adapter.memory.pixel(adapter.visible_page, x, y));
      }
    }
    return pixels;
  }

  std::deque<Key> keys_;
  std::vector<Screen> held_;
  std::vector<Screen> after_;
};

// Runs the program on the picture in dir with this host until the host stops it: the status.
int run_until_stopped(const fourplane_test::Workdir& dir, platform::Host& host) {
  platform::MachineConfig config;
  config.working_dir = dir.pc();
  platform::Machine machine(config, host);
  app::ProgramState state;
  try {
    app::run_program(machine, state);
  } catch (const Stopped& stopped) {
    return stopped.status;
  }
  return -1;
}

// The layout, written out here as an oracle: the grid's cell (i, j) has its top-left line at
// (100 + 8 i, 4 + 8 j), and the box fills the ring just inside its lines.
std::set<std::pair<int, int>> box_ring_of_cell(int i, int j) {
  std::set<std::pair<int, int>> ring;
  const int left = 100 + 8 * i + 1;
  const int top = 4 + 8 * j + 1;
  for (int d = 0; d < 7; ++d) {
    ring.insert({left + d, top});
    ring.insert({left + d, top + 6});
    ring.insert({left, top + d});
    ring.insert({left + 6, top + d});
  }
  return ring;
}

std::set<std::pair<int, int>> differences(const Screen& a, const Screen& b) {
  std::set<std::pair<int, int>> differing;
  for (std::size_t n = 0; n < a.size(); ++n) {
    if (a[n] != b[n]) {
      differing.insert({static_cast<int>(n % platform::screen_width),
                        static_cast<int>(n / platform::screen_width)});
    }
  }
  return differing;
}

TEST(CursorFlash, ThePenUpBoxFlashesAroundTheCellTheCursorMovedTo) {
  fourplane_test::Workdir dir;
  dir.put_picture(fourplane_test::patterned_picture());
  const Key enter = Key::ordinary(13);
  // Into ZOOM Edit Mode at block pixel (20, 21); each move flashes the box in Pen-Up Mode.
  FlashHost host({enter, enter, Key::ordinary('z'), Key::extended(platform::scan::right),
                  Key::extended(platform::scan::down), Key::extended(platform::scan::home),
                  Key::ordinary('l'), Key::ordinary('g')});
  ASSERT_EQ(run_until_stopped(dir, host), 0);
  // The first hold is the cross-hair's on the main screen; then one per move in ZOOM.
  const std::vector<std::pair<int, int>> cells = {{21, 21}, {21, 22}, {20, 21}};
  ASSERT_GE(host.held().size(), 1 + cells.size());
  ASSERT_GE(host.after().size(), 1 + cells.size());
  for (std::size_t n = 0; n < cells.size(); ++n) {
    SCOPED_TRACE("move " + std::to_string(n + 1));
    EXPECT_EQ(differences(host.held()[n + 1], host.after()[n + 1]),
              box_ring_of_cell(cells[n].first, cells[n].second));
  }
}

}  // namespace

// A host that writes down the keys the program takes and, as '*', each flash of the main
// screen's cross-hair.
class FlashOrderHost : public platform::Host {
 public:
  explicit FlashOrderHost(std::string keys) : keys_(std::move(keys)) {}

  [[noreturn]] void on_stop(platform::HostPort&, int status) override { throw Stopped{status}; }
  void on_empty_poll(platform::HostPort& port) override {
    if (keys_.empty()) port.stop(3);
    log_ += keys_.front();
    port.push_key(Key::ordinary(static_cast<std::uint8_t>(keys_.front())));
    keys_.erase(0, 1);
  }
  void on_hold_frame(platform::HostPort&, int visible_ms) override {
    if (visible_ms == main_screen::cursor_visible_ms) log_ += '*';
  }
  const std::string& log() const { return log_; }

 private:
  std::string keys_;
  std::string log_;
};

// The commands that come back to the main screen (both ways out of ZOOM Edit Mode, the palette
// step and restore, the help screen) take the next key without flashing the cross-hair first;
// a key without a command flashes it. A flash too many holds every next key back.
TEST(CursorFlash, CommandsComingBackToTheMainScreenTakeTheNextKeyWithoutAFlash) {
  fourplane_test::Workdir dir;
  dir.put_picture(fourplane_test::patterned_picture());
  FlashOrderHost host("\r\rzsxzlxpxrxhxxg");
  EXPECT_EQ(run_until_stopped(dir, host), 0);
  EXPECT_EQ(host.log(), "\r\r*zsx*zlx*px*rx*hxx*g");
}

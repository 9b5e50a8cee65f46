// The services on a machine with a scripted keyboard: failures and their reports, drawing,
// line input and record files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <deque>
#include <functional>
#include <queue>
#include <random>

#include "platform/machine.h"
#include "services/services.h"
#include "tests/support/fourplane_run.h"

namespace services {
namespace {

using platform::Key;

// The tests drive the services through a Rig, whose run() builds a machine over the scripted host,
// hands a Services to the test's operations and turns the way they ended into a status. A stop of
// the machine travels as this exception: on_stop throws it with the status, it unwinds the
// operations, and run() catches it. Typed keys, printed rows and beeps are held in the host, which
// outlives the machine, so they are checked after run(). Pixels are read inside the operations,
// while the machine still exists.
struct Stopped {
  int status;
};

class ScriptedHost : public platform::Host {
 public:
  std::deque<Key> keys;
  std::vector<std::string> rows;
  int beeps = 0;
  std::function<void()> before_key;  // called as the program waits for each key

  // Hands over one key per empty poll. With the script used up it stops the run with status 3, so
  // a service waiting for a key too many ends the test instead of hanging it. That stop has to
  // leave by the exception, since front() on an empty deque is undefined.
  void on_empty_poll(platform::HostPort& port) override {
    if (before_key) before_key();
    if (keys.empty()) port.stop(3);
    port.push_key(keys.front());
    keys.pop_front();
  }
  void on_beep(platform::HostPort&) override { ++beeps; }
  void on_text_row(std::string_view row) override { rows.emplace_back(row); }
  [[noreturn]] void on_stop(platform::HostPort&, int status) override { throw Stopped{status}; }
};

struct Rig {
  explicit Rig(std::string_view typed = "", int kilobytes = 256) {
    // The cast keeps a byte above 127 from becoming negative where char is signed.
    for (const char c : typed) host.keys.push_back(Key::ordinary(static_cast<std::uint8_t>(c)));
    config.working_dir = dir.pc();
    config.ega_kilobytes = kilobytes;
  }
  // What run() gives when the operations went through to their end without the machine
  // stopping. Tests whose checks stand in the operations expect it, so that a service that
  // ends the run early fails them instead of skipping their checks.
  static constexpr int ran_to_end = -1;
  // Runs the operations; the status the machine stopped with, or ran_to_end.
  int run(const std::function<void(Services&)>& operations) {
    // The machine is new for each run, but the host is the Rig's own: a second run() on one Rig
    // would add to the same rows and beeps and go on with the keys left over.
    platform::Machine machine(config, host);
    machine.files().limit_free_space(free_space);
    Services sv(machine);
    try {
      operations(sv);
    } catch (const Stopped& stopped) {
      // Read here because the machine is gone once run() returns. It is set on a stop alone; the
      // initial value is graphics, so a check for text mode cannot pass without one.
      final_mode = machine.adapter().mode;
      return stopped.status;
    }
    return ran_to_end;
  }
  bool has_row_starting(std::string_view start) const {
    return std::any_of(host.rows.begin(), host.rows.end(),
                       [&](const std::string& row) { return row.starts_with(start); });
  }

  fourplane_test::Workdir dir;
  platform::MachineConfig config;
  ScriptedHost host;
  platform::DisplayMode final_mode = platform::DisplayMode::graphics;
  // Unset means that the test asks for no limit. It must be set before run(), which passes it to
  // the machine ahead of the operations.
  std::optional<std::uint64_t> free_space;
};

TEST(Services, IllegalFunctionCallsEndInTheReportNamingTheCall) {
  // Each failing call names a made-up place in the program; the report must give it back.
  const Caller at{4321, "src/probe_it.bas"};
  struct Case {
    const char* what;
    std::function<void(Services&, Caller)> call;
  };
  const std::vector<Case> cases = {
      {"page 2 drawn", [](Services& sv, Caller c) { sv.set_graphics_mode(2, 0, c); }},
      {"page 2 shown", [](Services& sv, Caller c) { sv.set_graphics_mode(0, 2, c); }},
      {"page -1", [](Services& sv, Caller c) { sv.set_graphics_mode(-1, 0, c); }},
      {"copy to itself", [](Services& sv, Caller c) { sv.copy_page(1, 1, c); }},
      {"copy to page 2", [](Services& sv, Caller c) { sv.copy_page(0, 2, c); }},
      {"attribute 16", [](Services& sv, Caller c) { sv.set_colors(16, c); }},
      {"palette attribute 16", [](Services& sv, Caller c) { sv.set_palette(16, 1, c); }},
      {"colour 64", [](Services& sv, Caller c) { sv.set_palette(3, 64, c); }},
      {"background colour 64", [](Services& sv, Caller c) { sv.set_colors(15, 64, c); }},
      {"unparsable path", [](Services& sv, Caller c) { sv.draw_path("bm10,10;q5", c); }},
      {"path missing y", [](Services& sv, Caller c) { sv.draw_path("m10", c); }},
      {"path number too big", [](Services& sv, Caller c) { sv.draw_path("r40000", c); }},
      {"capture off-screen",
       [](Services& sv, Caller c) {
         // Only x is out of range: 640 is one past the last column, 639, while rows 340 to 345 are
         // on the screen.
         sv.capture_block({630, 340}, {640, 345}, c);
       }},
      {"put leaving the screen",
       [](Services& sv, Caller c) {
         // Both corners belong to the block, so it is 41 columns wide. Put at x = 600 it would end
         // at column 640, one too far; a block captured up to 39 would just fit.
         const BlockImage image = sv.capture_block({0, 0}, {40, 40});
         sv.put_block({600, 0}, image, PutMode::replace, c);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The one key answers the report's closing prompt. Without it the host would stop the run with
    // 3, not the 0 expected below.
    Rig rig("x");
    const int status = rig.run([&](Services& sv) {
      sv.set_graphics_mode();
      c.call(sv, at);
    });
    EXPECT_EQ(status, 0);
    const std::vector<std::string>& rows = rig.host.rows;
    const auto row = std::find_if(rows.begin(), rows.end(), [](const std::string& r) {
      return r.starts_with("Illegal function call in line ");
    });
    // An assertion and not an expectation, since the checks below dereference the row.
    ASSERT_NE(row, rows.end());
    EXPECT_TRUE(
        row->starts_with("Illegal function call in line 4321 of module PROBE_IT at address "))
        << *row;
    // 4321 is 4096 + 225, which is 10E1 in hexadecimal.
    EXPECT_TRUE(row->ends_with(":10E1")) << *row;  // the line, in hexadecimal
    EXPECT_EQ(rows.back(), "Hit any key to return to system");
    EXPECT_EQ(rig.final_mode, platform::DisplayMode::text);
  }
}

// A 640 x 350 page of four planes takes 4 x 28,000 = 112,000 bytes, so 128K has room for one page
// and page 1 is refused. 64K cannot hold even that; with two planes a pixel has the values 0 to 3,
// and attribute 4 is one beyond.
TEST(Services, SmallDisplayMemoryLimitsPagesAndAttributes) {
  Rig rig128("x", 128);
  EXPECT_EQ(rig128.run([](Services& sv) { sv.set_graphics_mode(0, 1); }), 0);
  EXPECT_TRUE(rig128.has_row_starting("Illegal function call"));
  Rig rig64("x", 64);
  EXPECT_EQ(rig64.run([](Services& sv) {
    sv.set_graphics_mode();
    sv.set_palette(3, 20);
    sv.set_colors(4);
  }),
            0);
  EXPECT_TRUE(rig64.has_row_starting("Illegal function call"));
}

TEST(Services, DrawPathSetsTheMovedPixelsAndSkipsBlankMoves) {
  Rig rig;
  EXPECT_EQ(rig.run([&](Services& sv) {
    sv.set_graphics_mode();
    // From (10,20), r3 lights columns 10 to 13 of row 20, both ends included. bd2 goes to (13,22)
    // and lights nothing, l3 lights row 22 back to column 10, and u1 adds (10,21). The blanks
    // within and between the moves are skipped.
    sv.draw_path("bm 10 , 20 ; r3; bd2 ;l 3;u1");
    const std::set<std::pair<int, int>> lit = {{10, 20}, {11, 20}, {12, 20}, {13, 20}, {13, 22},
                                               {12, 22}, {11, 22}, {10, 22}, {10, 21}};
    // The window is wider than the drawing, so stray pixels are caught too, such as (13,21), which
    // the blank move passes over.
    for (int y = 15; y < 30; ++y) {
      for (int x = 5; x < 20; ++x) {
        EXPECT_EQ(sv.read_pixel({x, y}), lit.count({x, y}) ? 15 : 0) << x << "," << y;
      }
    }
  }),
            Rig::ran_to_end);
}

TEST(Services, PutBlockExclusiveOrTwiceRestores) {
  Rig rig;
  EXPECT_EQ(rig.run([&](Services& sv) {
    sv.set_graphics_mode();
    sv.draw_path("bm0,0;r6;d6;l6;u6");
    const BlockImage box = sv.capture_block({0, 0}, {6, 6});
    for (int x = 100; x < 110; ++x) sv.plot_pixel({x, 100}, 5);
    // The outline is 7 x 7 and its top is at row 97, so the row of 5s at 100 crosses its sides at
    // columns 100 and 106 and its empty inside between them.
    sv.put_block({100, 97}, box, PutMode::exclusive_or);
    EXPECT_EQ(sv.read_pixel({100, 100}), 10);  // 5 under a lit pixel turns into 15 - 5
    EXPECT_EQ(sv.read_pixel({103, 100}), 5);   // the inside of the outline is 0
    EXPECT_EQ(sv.read_pixel({100, 97}), 15);
    // Exclusive-or with the same bits undoes itself: 5 becomes 10, and 10 with 15 is 5 again.
    sv.put_block({100, 97}, box, PutMode::exclusive_or);
    for (int x = 100; x < 110; ++x) EXPECT_EQ(sv.read_pixel({x, 100}), 5);
    EXPECT_EQ(sv.read_pixel({100, 97}), 0);
  }),
            Rig::ran_to_end);
}

// A reference fill: every non-border pixel 4-connected to the start.
std::vector<int> reference_fill(std::vector<int> page, int w, int h, int sx, int sy, int fill,
                                int border) {
  // A start on the border fills nothing.
  if (page[sy * w + sx] == border) return page;
  std::vector<bool> seen(page.size());
  std::queue<std::pair<int, int>> todo;
  todo.push({sx, sy});
  // Pixels are marked when queued, not when taken out, so each enters the queue once however many
  // neighbours reach it.
  seen[sy * w + sx] = true;
  while (!todo.empty()) {
    auto [x, y] = todo.front();
    todo.pop();
    page[y * w + x] = fill;
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int nx = x + dx, ny = y + dy;
      // The range checks must come before the indexing: nx = -1 would otherwise read the last
      // pixel of the row above, or lie before the page.
      if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[ny * w + nx] ||
          page[ny * w + nx] == border)
        continue;
      seen[ny * w + nx] = true;
      todo.push({nx, ny});
    }
  }
  return page;
}

TEST(Services, FillRegionFillsWhatABorderEncloses) {
  // Random mazes of border pixels on a cleared screen, whose other pixels never hold the
  // fill attribute: the fill must reach exactly the connected region.
  std::mt19937 random(20261223);
  // The generator lives outside the loop and goes on from round to round, so a later round's maze
  // depends on the rounds before it.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Rig rig;
    EXPECT_EQ(rig.run([&](Services& sv) {
      sv.set_graphics_mode();
      const int w = 640, h = 350;
      std::vector<int> page(w * h, 0);
      // Walls grow from 25% of the pixels in round 0 to 63% in round 19, from wide open regions to
      // small closed pockets.
      std::bernoulli_distribution wall(0.25 + 0.02 * round);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          if (wall(random)) {
            page[y * w + x] = 8;
            sv.plot_pixel({x, y}, 8);
          } else if (x % 7 == 0) {
            page[y * w + x] = 3;
            sv.plot_pixel({x, y}, 3);
          }
        }
      }
      // The start may fall on a wall; then the fill must leave the screen as it is, as the
      // reference does.
      const int sx = static_cast<int>(random() % w), sy = static_cast<int>(random() % h);
      sv.fill_region({sx, sy}, 12, 8);
      const std::vector<int> expected = reference_fill(page, w, h, sx, sy, 12, 8);
      // Mismatches are counted, so a wrong fill gives one failure and not up to 224,000.
      int wrong = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) wrong += sv.read_pixel({x, y}) != expected[y * w + x];
      }
      EXPECT_EQ(wrong, 0);
    }),
              Rig::ran_to_end);
  }
}

TEST(Services, FillRegionKeepsARegionAlreadyOfTheFill) {
  Rig rig;
  EXPECT_EQ(rig.run([&](Services& sv) {
    sv.set_graphics_mode();
    sv.fill_region({5, 5}, 0, 8);
    EXPECT_EQ(sv.read_pixel({639, 349}), 0);
    // The attribute is capped, not cut to its low four bits, which would make 20 a 4.
    sv.fill_region({5, 5}, 20, 8);  // an attribute above 15 fills with 15
    EXPECT_EQ(sv.read_pixel({639, 349}), 15);
  }),
            Rig::ran_to_end);
}

TEST(Services, CopyPageCopiesEveryPlane) {
  Rig rig;
  EXPECT_EQ(rig.run([&](Services& sv) {
    sv.set_graphics_mode();
    // The 16 attributes are all the combinations of four plane bits, so a plane left out shows:
    // without the plane of value 4, a 5 would arrive as 1.
    for (int a = 0; a < 16; ++a) sv.plot_pixel({a, a}, a);
    sv.copy_page(0, 1);
    // Page 1 becomes the page drawn on, and the reads meet the copy. The mode call must therefore
    // not clear that page.
    sv.set_graphics_mode(1, 0);
    for (int a = 0; a < 16; ++a) EXPECT_EQ(sv.read_pixel({a, a}), a);
  }),
            Rig::ran_to_end);
}

TEST(Services, PrintLineDrawsTheFontInTheForeground) {
  Rig rig;
  EXPECT_EQ(rig.run([&](Services& sv) {
    sv.set_graphics_mode();
    sv.set_colors(12, 0);
    sv.print_line("\xDB|");  // a full block, then a bar
    // The full block fills its 8 x 14 cell; the bar has lit and unlit pixels in its cell.
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 8; ++x) EXPECT_EQ(sv.read_pixel({x, y}), 12);
    }
    int lit = 0;
    for (int y = 0; y < 14; ++y) {
      for (int x = 8; x < 16; ++x) lit += sv.read_pixel({x, y}) == 12;
    }
    EXPECT_GT(lit, 5);
    EXPECT_LT(lit, 8 * 14);
    EXPECT_EQ(sv.read_pixel({0, 14}), 0);
  }),
            Rig::ran_to_end);
  EXPECT_EQ(rig.host.rows, std::vector<std::string>{"\xDB|"});
}

// A line longer than the row fills its 80 cells, the last one too, and goes on at the start
// of the next row.
TEST(Services, PrintLineWrapsAfterTheEightiethColumn) {
  // The bar marks column 79. If the last cell were skipped it would have no lit pixels, and if a
  // later block landed there all 112 would be lit; the bounds below rule out both.
  const std::string first_row = std::string(79, '\xDB') + "|";
  Rig rig;
  EXPECT_EQ(rig.run([&](Services& sv) {
    sv.set_graphics_mode();
    sv.set_colors(12, 0);
    sv.print_line(first_row + "\xDB\xDB");
    const auto lit_in_cell = [&](int row, int column) {
      int lit = 0;
      for (int y = 14 * row; y < 14 * row + 14; ++y) {
        for (int x = 8 * column; x < 8 * column + 8; ++x) lit += sv.read_pixel({x, y}) == 12;
      }
      return lit;
    };
    EXPECT_EQ(lit_in_cell(0, 0), 8 * 14);
    EXPECT_EQ(lit_in_cell(0, 78), 8 * 14);
    EXPECT_GT(lit_in_cell(0, 79), 5);
    EXPECT_LT(lit_in_cell(0, 79), 8 * 14);
    EXPECT_EQ(lit_in_cell(1, 0), 8 * 14);
    EXPECT_EQ(lit_in_cell(1, 1), 8 * 14);
    EXPECT_EQ(lit_in_cell(1, 2), 0);
  }),
            Rig::ran_to_end);
  EXPECT_EQ(rig.host.rows, (std::vector<std::string>{first_row, "\xDB\xDB"}));
}

TEST(Services, ReadLineEditsStripsAndRedoesOnAComma) {
  struct Case {
    std::string typed;
    std::string line;
    bool redo;
  };
  // Backspace on an empty line does nothing. A comma is kept inside quotes, but outside them, like
  // text after the closing quote, it makes the service ask again; those cases type a second line,
  // "ok", because the first is thrown away.
  const std::vector<Case> cases = {
      {"abc\r", "abc", false},     {"   abc  \r", "abc", false}, {"\"a b\"\r", "a b", false},
      {"\"a,b\"\r", "a,b", false}, {"ab\bc\r", "ac", false},     {"\b\bab\r", "ab", false},
      {"\r", "", false},           {"a,b\rok\r", "ok", true},    {"\"ab\"c\rok\r", "ok", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Rig rig(c.typed);
    std::string line;
    EXPECT_EQ(rig.run([&](Services& sv) {
      sv.set_graphics_mode();
      line = sv.read_line("Name");
    }),
              Rig::ran_to_end);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(rig.has_row_starting("Redo from start"), c.redo);
  }
}

TEST(Services, ReadLineStopsAtTheEndOfTheRowWithTheBell) {
  Rig rig(std::string(100, 'a') + "\r");
  std::string line;
  EXPECT_EQ(rig.run([&](Services& sv) {
    sv.set_graphics_mode();
    line = sv.read_line("Name");
  }),
            Rig::ran_to_end);
  // "Name? " takes 6 columns and the last column stays free for the text cursor.
  EXPECT_EQ(line.size(), 80u - 6u - 1u);
  // 73 letters fit and the other 27 are dropped with one beep each; Enter is still taken on the
  // full row.
  EXPECT_EQ(rig.host.beeps, 100 - 73);
}

TEST(Services, RecordFilesReadAndWriteByRecordNumber) {
  Rig rig;
  rig.dir.write("DATA", "0123456789");
  std::vector<std::string> read;
  EXPECT_EQ(rig.run([&](Services& sv) {
    sv.open_record_file("data", 1, 4);
    // Records are 4 bytes and count from 1, so record 3 starts at byte 8, where only "89" is left;
    // the rest of the buffer reads as NULs.
    sv.read_record(1, 3);
    read.emplace_back(sv.record_buffer(1));
    // A short text is padded with blanks to the record's length. Record 2 is bytes 4 to 7, so
    // "4567" becomes "ab  " and the bytes around it stay.
    sv.store_record_buffer(1, "ab");
    sv.write_record(1, 2);
    sv.close_file();
  }),
            Rig::ran_to_end);
  EXPECT_EQ(read, std::vector<std::string>{std::string("89\0\0", 4)});
  EXPECT_EQ(rig.dir.read("DATA"), "0123ab  89");
}

TEST(Services, RecordFileFailuresEndInTheirReports) {
  struct Case {
    const char* message;
    std::function<void(Rig&, Services&)> operations;
  };
  const std::vector<Case> cases = {
      {"Bad record number",
       [](Rig&, Services& sv) {
         sv.open_record_file("a", 1, 1);
         sv.read_record(1, 0);
       }},
      {"Bad file name", [](Rig&, Services& sv) { sv.open_record_file("a.b.c", 1, 1); }},
      {"Path not found", [](Rig&, Services& sv) { sv.open_record_file("x\\a", 1, 1); }},
      {"Path/File access error",
       [](Rig& rig, Services& sv) {
         std::filesystem::create_directory(rig.dir.pc() / "D");
         sv.open_record_file("d", 1, 1);
       }},
      {"Disk full",
       [](Rig&, Services& sv) {
         sv.open_record_file("zoom", 1, 1);
         sv.store_record_buffer(1, "z");
         sv.write_record(1, 1);
         // With one byte free, the first one-byte record uses it up and the second finds no room.
         sv.write_record(1, 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Rig rig("x");
    // The limit goes in before run(), which hands it to the machine. The case is found by its
    // message, so the text here and in the table must stay the same.
    if (std::string_view(c.message) == "Disk full") rig.free_space = 1;
    const int status = rig.run([&](Services& sv) {
      sv.set_graphics_mode();
      c.operations(rig, sv);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(rig.has_row_starting(std::string(c.message) + " in line ")) << rig.host.rows.size();
  }
}

// The report waits for a key; a file written and not read back is no longer locked by then,
// so another editor on the drive need not wait for this one's user.
TEST(Services, AFailureLetsGoOfTheLockOnAFileWrittenBeforeItsLastKey) {
  Rig rig("x");
  rig.free_space = 1;
  // Starts as true, so the test fails if the probe never runs. Each wait for a key overwrites it,
  // which leaves the answer of the last one.
  bool locked_at_last_key = true;
  rig.host.before_key = [&] {
    // A flock lock belongs to the open file, not to the process, so this second opening conflicts
    // with a lock the services still hold, even within one process. LOCK_NB gives the answer at
    // once instead of waiting. A file that could not be opened counts as locked, because flock
    // fails on it.
    const platform::FileDescriptor other(open((rig.dir.pc() / "ZOOM").c_str(), O_RDONLY));
    locked_at_last_key = flock(other.get(), LOCK_EX | LOCK_NB) != 0;
  };
  const int status = rig.run([](Services& sv) {
    sv.set_graphics_mode();
    sv.open_record_file("zoom", 1, 1);
    sv.store_record_buffer(1, "z");
    sv.write_record(1, 1);
    sv.write_record(1, 2);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(rig.has_row_starting("Disk full in line "));
  EXPECT_FALSE(locked_at_last_key);
}

}  // namespace
}  // namespace services

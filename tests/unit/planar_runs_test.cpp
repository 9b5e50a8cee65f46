// Rows of pixels done a display byte at a time must leave display memory exactly as the same
// work done one pixel at a time would, on every memory size, whatever the Map Mask holds; and
// the services built on them still take one machine step per operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/machine.h"
#include "services/services.h"
#include "tests/support/fourplane_run.h"

namespace {

using platform::DisplayMemory;
using platform::screen_height;
using platform::screen_width;

// The number of plane bytes of all pages in which two memories of one size differ.
int differing_bytes(const DisplayMemory& a, const DisplayMemory& b) {
  int differ = 0;
  for (int page = 0; page < a.page_count(); ++page) {
    for (int p = 0; p < a.plane_count(); ++p) {
      const std::uint8_t* x = a.plane_data(p, page);
      const std::uint8_t* y = b.plane_data(p, page);
      for (std::uint32_t i = 0; i < platform::page_stride; ++i) differ += x[i] != y[i];
    }
  }
  return differ;
}

void scribble(DisplayMemory& memory, std::mt19937& random, int attributes = 16) {
  for (int page = 0; page < memory.page_count(); ++page) {
    for (int y = 0; y < screen_height; ++y) {
      for (int x = 0; x < screen_width; ++x)
        memory.set_pixel(page, x, y, static_cast<std::uint8_t>(random() % attributes));
    }
  }
}

struct PixelRun {
  int x;
  int count;
};

// Runs that start and end inside a byte, on its edges, one pixel wide, the whole row.
const std::vector<PixelRun> awkward_runs = {
    {0, 1},   {7, 1},   {8, 1},    {3, 2},   {6, 3},   {0, 8},   {8, 8},   {1, 6},
    {1, 14},  {5, 11},  {7, 10},   {9, 23},  {0, 640}, {5, 635}, {639, 1}, {632, 8},
    {633, 7}, {1, 638}, {320, 13}, {50, 41}, {100, 7}, {2, 7},
};

TEST(PlanarRuns, RowRunsMatchPixelByPixel) {
  std::mt19937 random(14);
  for (const int kilobytes : {256, 128, 64}) {
    for (int mask = 0; mask < 16; ++mask) {
      SCOPED_TRACE(testing::Message() << kilobytes << " KB, Map Mask " << mask);
      DisplayMemory bytewise(kilobytes);
      scribble(bytewise, random);
      bytewise.select_planes(static_cast<std::uint8_t>(mask));
      DisplayMemory reference = bytewise;
      const int page = bytewise.page_count() - 1;
      for (const PixelRun& run : awkward_runs) {
        SCOPED_TRACE(testing::Message() << "x " << run.x << ", " << run.count << " pixels");
        const int y = static_cast<int>(random() % screen_height);
        std::vector<std::uint8_t> attributes(run.count);
        // Above 15 too: only the bits of planes the memory has may count.
        for (auto& a : attributes) a = static_cast<std::uint8_t>(random());

        std::vector<std::uint8_t> read(run.count, 0xAA);
        bytewise.read_run(page, y, run.x, run.count, read.data());
        for (int i = 0; i < run.count; ++i)
          ASSERT_EQ(read[i], reference.pixel(page, run.x + i, y)) << "read, pixel " << i;

        bytewise.write_run(page, y, run.x, run.count, attributes.data());
        for (int i = 0; i < run.count; ++i) reference.set_pixel(page, run.x + i, y, attributes[i]);
        ASSERT_EQ(differing_bytes(bytewise, reference), 0) << "write";

        std::shuffle(attributes.begin(), attributes.end(), random);
        bytewise.xor_run(page, y, run.x, run.count, attributes.data());
        for (int i = 0; i < run.count; ++i) {
          const int x = run.x + i;
          reference.set_pixel(page, x, y, reference.pixel(page, x, y) ^ attributes[i]);
        }
        ASSERT_EQ(differing_bytes(bytewise, reference), 0) << "exclusive-or";

        const auto fill = static_cast<std::uint8_t>(random() % 16);
        bytewise.fill_run(page, y, run.x, run.count, fill);
        for (int i = 0; i < run.count; ++i) reference.set_pixel(page, run.x + i, y, fill);
        ASSERT_EQ(differing_bytes(bytewise, reference), 0) << "fill with " << int{fill};
      }
      EXPECT_EQ(bytewise.map_mask(), mask) << "the runs leave the Map Mask alone";
    }
  }
}

TEST(PlanarRuns, PixelWordsMatchEachAttribute) {
  std::mt19937 random(15);
  for (const int kilobytes : {256, 128, 64}) {
    DisplayMemory memory(kilobytes);
    scribble(memory, random);
    const int page = memory.page_count() - 1;
    for (int attribute = 0; attribute < 20; ++attribute) {
      SCOPED_TRACE(testing::Message() << kilobytes << " KB, attribute " << attribute);
      int wrong = 0;
      for (const int y : {0, 171, 349}) {
        // Whole words of the row and those that start at any other byte.
        for (int x = 0; x <= platform::last_word_x; x += 8) {
          const std::uint64_t bits =
              memory.pixel_word(page, y, x).matching(static_cast<std::uint8_t>(attribute));
          for (int bit = 0; bit < 64; ++bit) {
            const bool is = memory.pixel(page, x + bit, y) == attribute;
            wrong += is != (((bits << bit) >> 63) != 0);
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Text cells put on every plane the mode has and no other: with 64 KB the planes it lacks
// stay empty, so that a word of pixels (what a fill reads) holds the attributes the screen
// shows, glyph pixels and gaps alike, in every foreground.
TEST(PlanarRuns, TextCellsLeaveWordsShowingTheirPixels) {
  static constexpr std::uint8_t lines[] = {0xFF, 0x81, 0x5A, 0x3C, 0x00, 0xF0, 0x0F};
  for (const int kilobytes : {256, 128, 64}) {
    DisplayMemory memory(kilobytes);
    const int page = memory.page_count() - 1;
    const int top = 100;
    // Each cell of the row in a foreground of its own, and the lines of the last cells as one
    // run.
    for (std::size_t y = 0; y < std::size(lines); ++y) {
      const std::uint32_t row = page * platform::page_stride +
                                (top + static_cast<std::uint32_t>(y)) * platform::bytes_per_row;
      for (int column = 0; column < 64; ++column) {
        memory.put_bytes(row + static_cast<std::uint32_t>(column), std::span(lines + y, 1),
                         static_cast<std::uint8_t>(column % 16));
      }
      const std::vector<std::uint8_t> run(16, lines[y]);
      memory.put_bytes(row + 64, run, 15);
    }
    int wrong = 0;
    for (int y = top; y < top + static_cast<int>(std::size(lines)); ++y) {
      for (int x = 0; x <= platform::last_word_x; x += 8) {
        const platform::PixelWord word = memory.pixel_word(page, y, x);
        for (int attribute = 0; attribute < 16; ++attribute) {
          const std::uint64_t bits = word.matching(static_cast<std::uint8_t>(attribute));
          for (int bit = 0; bit < 64; ++bit) {
            const bool is = memory.pixel(page, x + bit, y) == attribute;
            wrong += is != (((bits << bit) >> 63) != 0);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0) << kilobytes << " KB";
  }
}

// The fill as it was written first, a pixel at a time: the word-wise fill must leave the same
// pixels, even where a span already holding the fill stops it. A pixel holds the fill when it
// reads back as a filled one does (on 64 KB the two low bits), so that a fill the planes cannot
// hold still ends.
void fill_pixel_by_pixel(DisplayMemory& memory, int page, services::Point p, int fill, int border) {
  border = std::clamp(border, 0, 15);
  fill = std::clamp(fill, 0, 15) & ((1 << memory.plane_count()) - 1);
  if (memory.pixel(page, p.x, p.y) == border) return;
  std::vector<services::Point> seeds{p};
  while (!seeds.empty()) {
    const services::Point seed = seeds.back();
    seeds.pop_back();
    if (memory.pixel(page, seed.x, seed.y) == border) continue;
    int left = seed.x;
    while (left > 0 && memory.pixel(page, left - 1, seed.y) != border) --left;
    int right = seed.x;
    while (right + 1 < screen_width && memory.pixel(page, right + 1, seed.y) != border) ++right;
    for (int x = left; x <= right; ++x)
      memory.set_pixel(page, x, seed.y, static_cast<std::uint8_t>(fill));
    for (const int y : {seed.y - 1, seed.y + 1}) {
      if (y < 0 || y >= screen_height) continue;
      int x = left;
      while (x <= right) {
        if (memory.pixel(page, x, y) == border) {
          ++x;
          continue;
        }
        const int start = x;
        bool only_fill = true;
        while (x <= right && memory.pixel(page, x, y) != border) {
          if (memory.pixel(page, x, y) != fill) only_fill = false;
          ++x;
        }
        if (!only_fill) seeds.push_back({start, y});
      }
    }
  }
}

struct RunStopped {
  int status;
};

class StepCounter : public platform::Host {
 public:
  int steps = 0;
  void on_step(platform::HostPort&) override { ++steps; }
  [[noreturn]] void on_stop(platform::HostPort&, int status) override { throw RunStopped{status}; }
};

// A machine in graphics mode with its steps counted.
struct Rig {
  explicit Rig(int kilobytes) : machine(config(kilobytes, dir), host), sv(machine) {
    sv.set_graphics_mode(machine.adapter().memory.page_count() - 1, 0);
  }
  static platform::MachineConfig config(int kilobytes, const fourplane_test::Workdir& dir) {
    platform::MachineConfig c;
    c.ega_kilobytes = kilobytes;
    c.working_dir = dir.pc();
    return c;
  }
  DisplayMemory& memory() { return machine.adapter().memory; }
  int page() { return machine.adapter().active_page; }
  // Runs one operation and gives the steps it took.
  template <class F>
  int steps_of(F operation) {
    const int before = host.steps;
    operation();
    return host.steps - before;
  }

  fourplane_test::Workdir dir;
  StepCounter host;
  platform::Machine machine;
  services::Services sv;
};

TEST(PlanarRuns, FillMatchesThePixelByPixelFillInOneStep) {
  std::mt19937 random(16);
  struct Case {
    int kilobytes;
    int attributes;  // the scribble's pixels take attributes below this
    int fill;
    int border;
  };
  // Few attributes give large regions and many spans already of the fill; on 64 KB a border
  // of 8 is never on screen, so the fill floods everything, and a fill of 4 or more, which the
  // planes cannot hold, fills with its two low bits (the program never asks for one, since
  // ZOOM Edit Mode needs page 1, which 64 KB lacks).
  const std::vector<Case> cases = {
      {256, 3, 1, 2}, {256, 4, 0, 3}, {256, 16, 12, 8}, {128, 2, 1, 0},  {256, 3, 2, 2},
      {64, 3, 1, 2},  {64, 4, 2, 8},  {64, 4, 3, 0},    {256, 9, 20, 8}, {64, 3, 5, 0},
      {64, 4, 14, 3}, {64, 2, 7, 8},  {128, 2, 9, 1},
  };

  for (const Case& c : cases) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(testing::Message() << c.kilobytes << " KB, fill " << c.fill << " in " << c.border
                                      << ", round " << round);
      Rig rig(c.kilobytes);
      scribble(rig.memory(), random, c.attributes);
      rig.memory().select_planes(static_cast<std::uint8_t>(random() % 16));
      DisplayMemory reference = rig.memory();
      const services::Point at{static_cast<int>(random() % screen_width),
                               static_cast<int>(random() % screen_height)};
      fill_pixel_by_pixel(reference, rig.page(), at, c.fill, c.border);
      EXPECT_EQ(rig.steps_of([&] { rig.sv.fill_region(at, c.fill, c.border); }), 1);
      EXPECT_EQ(differing_bytes(rig.memory(), reference), 0);
    }
  }
}

// Shapes drawn to lead a fill where the random pictures above seldom do: across the edges of
// words and of the screen, up and down again, into spans that already hold the fill.
void row_of(DisplayMemory& memory, int page, int left, int right, int y, int attribute) {
  for (int x = left; x <= right; ++x)
    memory.set_pixel(page, x, y, static_cast<std::uint8_t>(attribute));
}

void column_of(DisplayMemory& memory, int page, int x, int top, int bottom, int attribute) {
  for (int y = top; y <= bottom; ++y)
    memory.set_pixel(page, x, y, static_cast<std::uint8_t>(attribute));
}

struct DrawnShape {
  const char* name;
  void (*draw)(DisplayMemory& memory, int page);
  std::vector<services::Point> seeds;
  int fill;
  int border;
};

const std::vector<DrawnShape> drawn_shapes = {
    // Bars across the screen with a gap at alternate ends: one region that runs the whole row
    // and turns back at each end.
    {"snake",
     [](DisplayMemory& m, int page) {
       for (int y = 10, i = 0; y < 340; y += 6, ++i) {
         row_of(m, page, 0, 639, y, 5);
         row_of(m, page, i % 2 ? 3 : 630, i % 2 ? 9 : 636, y, 0);
       }
     },
     {{320, 12}},
     9,
     5},
    // A bar with teeth hanging from it: filled from the foot of one tooth, the fill climbs to
    // the bar, runs across it and has to come back down every other tooth.
    {"comb",
     [](DisplayMemory& m, int page) {
       for (int y = 90; y <= 210; ++y) row_of(m, page, 10, 630, y, 3);
       for (int y = 100; y <= 103; ++y) row_of(m, page, 20, 600, y, 1);
       for (int x = 22; x < 600; x += 37) {
         for (int y = 104; y <= 200; ++y) row_of(m, page, x, x + 4, y, 1);
       }
     },
     {{170, 200}},
     6,
     3},
    // An arch inside one word: climbing one leg, the fill finds the other under the top.
    {"arch",
     [](DisplayMemory& m, int page) {
       for (int y = 140; y <= 175; ++y) row_of(m, page, 290, 330, y, 6);
       for (int y = 146; y <= 149; ++y) row_of(m, page, 300, 324, y, 0);
       for (int y = 150; y <= 170; ++y) {
         row_of(m, page, 300, 304, y, 0);
         row_of(m, page, 320, 324, y, 0);
       }
     },
     {{302, 170}},
     1,
     6},
    // Two legs down from a bar across the edge of a word, each on a foot of its own: the right
    // foot runs back over the edge, past any pixel under the legs.
    {"feet",
     [](DisplayMemory& m, int page) {
       for (int y = 190; y <= 240; ++y) row_of(m, page, 40, 220, y, 2);
       for (int y = 195; y <= 198; ++y) row_of(m, page, 70, 150, y, 0);
       for (int y = 199; y <= 219; ++y) {
         row_of(m, page, 70, 80, y, 0);
         row_of(m, page, 140, 150, y, 0);
       }
       for (int y = 220; y <= 230; ++y) {
         row_of(m, page, 60, 100, y, 0);
         row_of(m, page, 110, 190, y, 0);
       }
     },
     {{100, 196}},
     13,
     2},
    // A spiral of border, and regions at the screen's corners and edges.
    {"spiral and edges",
     [](DisplayMemory& m, int page) {
       for (int i = 0; i < 12; ++i) {
         const int l = 200 + 8 * i;
         const int t = 60 + 8 * i;
         const int r = 440 - 8 * i;
         const int b = 300 - 8 * i;
         row_of(m, page, l, r, t, 4);
         column_of(m, page, r, t, b, 4);
         row_of(m, page, l + 8, r, b, 4);
         column_of(m, page, l, t + 8, b, 4);
       }
       row_of(m, page, 0, 12, 4, 4);
       column_of(m, page, 12, 0, 4, 4);
       row_of(m, page, 627, 639, 345, 4);
       column_of(m, page, 627, 345, 349, 4);
       column_of(m, page, 633, 0, 349, 4);
     },
     {{208, 70}, {2, 1}, {637, 348}, {636, 170}, {0, 349}},
     2,
     4},
    // Rows already of the fill between rows that are not: a fill started in one of them stops
    // where its neighbours hold only the fill, one started beside them goes on.
    {"stripes of the fill",
     [](DisplayMemory& m, int page) {
       for (int y = 20; y < 120; ++y) row_of(m, page, 60, 260, y, y % 3 ? 7 : 2);
       for (int y = 20; y < 120; ++y) row_of(m, page, 300, 500, y, y % 4 == 1 ? 2 : 7);
       column_of(m, page, 280, 20, 119, 8);
     },
     {{100, 20}, {100, 24}, {400, 21}, {400, 22}},
     7,
     8},
};

TEST(PlanarRuns, FillMatchesThePixelByPixelFillOnDrawnShapes) {
  for (const int kilobytes : {256, 64}) {
    for (const DrawnShape& shape : drawn_shapes) {
      SCOPED_TRACE(testing::Message() << kilobytes << " KB, " << shape.name);
      Rig rig(kilobytes);
      shape.draw(rig.memory(), rig.page());
      DisplayMemory reference = rig.memory();
      for (const services::Point seed : shape.seeds) {
        SCOPED_TRACE(testing::Message() << "from " << seed.x << "," << seed.y);
        fill_pixel_by_pixel(reference, rig.page(), seed, shape.fill, shape.border);
        EXPECT_EQ(rig.steps_of([&] { rig.sv.fill_region(seed, shape.fill, shape.border); }), 1);
        EXPECT_EQ(differing_bytes(rig.memory(), reference), 0);
      }
    }
  }
}

// The zoom grid as ZOOM Edit Mode fills it, cell after cell (the test keeps its own copy of
// the layout): 41 x 41 cells of 7 x 7 pixels between lines of attribute 8, five columns of them
// across the edge of a word of 64 pixels; some cells hold their fill already.
TEST(PlanarRuns, FillMatchesThePixelByPixelFillOnTheZoomGrid) {
  std::mt19937 random(18);
  Rig rig(256);
  DisplayMemory& memory = rig.memory();
  const int page = rig.page();
  for (int i = 0; i <= 41; ++i) {
    row_of(memory, page, 100, 428, 4 + 8 * i, 8);
    column_of(memory, page, 100 + 8 * i, 4, 332, 8);
  }
  DisplayMemory reference = memory;
  int steps = 0;
  for (int j = 0; j < 41; ++j) {
    for (int i = 0; i < 41; ++i) {
      const services::Point at{102 + 8 * i, 6 + 8 * j};
      int fill = static_cast<int>(random() % 16);
      if (fill == 8) fill = 0;
      fill_pixel_by_pixel(reference, page, at, fill, 8);
      steps += rig.steps_of([&] { rig.sv.fill_region(at, fill, 8); });
    }
  }
  EXPECT_EQ(steps, 41 * 41);
  EXPECT_EQ(differing_bytes(memory, reference), 0);
  // Filled again, each with the attribute it holds or another.
  for (int round = 0; round < 2; ++round) {
    for (int j = 0; j < 41; ++j) {
      for (int i = 0; i < 41; ++i) {
        const services::Point at{104 + 8 * i, 8 + 8 * j};
        const int fill = round == 0 ? memory.pixel(page, at.x, at.y) : (i + j) % 8;
        fill_pixel_by_pixel(reference, page, at, fill, 8);
        rig.sv.fill_region(at, fill, 8);
      }
    }
    EXPECT_EQ(differing_bytes(memory, reference), 0) << "round " << round;
  }
}

TEST(PlanarRuns, BlocksMatchPixelByPixelInOneStepEach) {
  std::mt19937 random(17);
  struct Block {
    services::Point corner;
    services::Point opposite;
    services::Point put_at;
  };
  const std::vector<Block> blocks = {
      {{320, 170}, {332, 180}, {319, 174}},  // the cross-hair
      {{2, 2}, {8, 8}, {261, 173}},          // the grid box
      {{90, 90}, {50, 50}, {0, 0}},          // the zoom block, corners given the other way
      {{5, 9}, {5, 9}, {639, 349}},          // one pixel
      {{7, 0}, {8, 349}, {631, 0}},          // two columns across a byte edge
      {{0, 100}, {639, 100}, {0, 3}},        // a whole row
      {{3, 17}, {612, 40}, {27, 300}},
  };
  for (const int kilobytes : {256, 64}) {
    for (const Block& block : blocks) {
      SCOPED_TRACE(testing::Message()
                   << kilobytes << " KB, block at " << block.corner.x << "," << block.corner.y
                   << " put at " << block.put_at.x << "," << block.put_at.y);
      Rig rig(kilobytes);
      scribble(rig.memory(), random);
      rig.memory().select_planes(static_cast<std::uint8_t>(random() % 16));
      const int page = rig.page();
      const int left = std::min(block.corner.x, block.opposite.x);
      const int top = std::min(block.corner.y, block.opposite.y);
      const int width = std::abs(block.corner.x - block.opposite.x) + 1;
      const int height = std::abs(block.corner.y - block.opposite.y) + 1;
      std::vector<std::uint8_t> captured;
      for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x)
          captured.push_back(rig.memory().pixel(page, x, y));
      }
      services::BlockImage image;
      EXPECT_EQ(rig.steps_of([&] { image = rig.sv.capture_block(block.corner, block.opposite); }),
                1);
      EXPECT_EQ(image.width(), width);
      EXPECT_EQ(image.height(), height);

      // Put back where it came from, it must change nothing; the captured attributes are seen
      // through that.
      DisplayMemory before = rig.memory();
      EXPECT_EQ(rig.steps_of([&] {
        rig.sv.put_block({left, top}, image, services::PutMode::replace);
      }),
                1);
      EXPECT_EQ(differing_bytes(rig.memory(), before), 0);

      scribble(rig.memory(), random);
      for (const auto mode : {services::PutMode::replace, services::PutMode::exclusive_or}) {
        const services::Point at{std::min(block.put_at.x, screen_width - width),
                                 std::min(block.put_at.y, screen_height - height)};
        DisplayMemory reference = rig.memory();
        const std::uint8_t* a = captured.data();
        for (int y = at.y; y < at.y + height; ++y) {
          for (int x = at.x; x < at.x + width; ++x, ++a) {
            const int value =
                mode == services::PutMode::exclusive_or ? reference.pixel(page, x, y) ^ *a : *a;
            reference.set_pixel(page, x, y, static_cast<std::uint8_t>(value));
          }
        }
        EXPECT_EQ(rig.steps_of([&] { rig.sv.put_block(at, image, mode); }), 1);
        EXPECT_EQ(differing_bytes(rig.memory(), reference), 0)
            << (mode == services::PutMode::replace ? "replace" : "exclusive-or");
      }
    }
  }
}

TEST(PlanarRuns, StraightLinesMatchPixelByPixelInOneStep) {
  struct Line {
    services::Point from;
    services::Point to;
  };
  // Rows and columns partly or wholly off the screen keep only their pixels on it, down to one
  // pixel at an edge.
  const std::vector<Line> lines = {
      {{100, 4}, {428, 4}},     {{428, 9}, {100, 9}},   {{-20, 0}, {3, 0}},
      {{630, 349}, {700, 349}}, {{5, 5}, {5, 5}},       {{-9, 7}, {-1, 7}},
      {{10, -1}, {20, -1}},     {{0, 200}, {639, 200}}, {{100, 4}, {100, 332}},
      {{431, 332}, {431, 4}},   {{0, -30}, {0, 3}},     {{639, 340}, {639, 400}},
      {{7, 0}, {7, 349}},       {{-1, 10}, {-1, 20}},   {{640, 10}, {640, 20}},
      {{64, -9}, {64, -1}},     {{8, 349}, {8, 349}},   {{30, -5}, {30, 0}},
      {{50, 360}, {50, 349}},   {{-5, 40}, {0, 40}},    {{700, 60}, {639, 60}},
  };
  for (const int kilobytes : {256, 128, 64}) {
    for (const Line& line : lines) {
      SCOPED_TRACE(testing::Message() << kilobytes << " KB, " << line.from.x << "," << line.from.y
                                      << " to " << line.to.x << "," << line.to.y);
      Rig rig(kilobytes);
      std::mt19937 random(18);
      scribble(rig.memory(), random);
      DisplayMemory reference = rig.memory();
      rig.sv.set_colors(3);
      const services::Point step{line.to.x > line.from.x ? 1 : (line.to.x < line.from.x ? -1 : 0),
                                 line.to.y > line.from.y ? 1 : (line.to.y < line.from.y ? -1 : 0)};
      for (services::Point p = line.from;; p.x += step.x, p.y += step.y) {
        if (p.x >= 0 && p.x < screen_width && p.y >= 0 && p.y < screen_height)
          reference.set_pixel(rig.page(), p.x, p.y, 3);
        if (p == line.to) break;
      }
      EXPECT_EQ(rig.steps_of([&] { rig.sv.draw_line(line.from, line.to); }), 1);
      EXPECT_EQ(differing_bytes(rig.memory(), reference), 0);
    }
  }
}

}  // namespace

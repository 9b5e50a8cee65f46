// scrtool's input where faults hide from a whole-picture check: the area scaler fed a line at
// a time in every way a decoder feeds it (rows in order or not, columns of a turned photo, the
// passes of an interlaced PNG) against an area average of its own; the palette record's text;
// and the rules that take an indexed picture exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/palette.h"
#include "tools/scrtool/indexed_picture.h"
#include "tools/scrtool/png_file.h"
#include "tools/scrtool/resample.h"

namespace {

using scrtool::AreaScaler;
using scrtool::Linear;
using scrtool::LinearImage;
using scrtool::Region;

// The seed is fixed, so a given size has the same picture on every run. The top 24 bits of the
// state divided by 2^24 give values from 0 up to but not including 1, each held exactly by a
// float. The state is unsigned, so its overflow wraps as the generator needs.
LinearImage noise(int w, int h) {
  LinearImage image{w, h, std::vector<Linear>(static_cast<std::size_t>(w) * h)};
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  // A braced list is evaluated left to right, so red, green and blue take their numbers in a fixed
  // order.
  for (Linear& c : image.pixels) c = {next(), next(), next()};
  return image;
}

// The mean of the source over the rectangle each output pixel covers, weighing each source
// pixel by the area of it inside: the tests' own, in doubles, pixel by pixel.
LinearImage area_average(const LinearImage& source, const Region& part, int w, int h) {
  LinearImage out{w, h, std::vector<Linear>(static_cast<std::size_t>(w) * h)};
  // Source pixels per output pixel, a fraction when enlarging: 100 columns onto 640 give 0.15625.
  const double step_x = part.width / w, step_y = part.height / h;
  for (int oy = 0; oy < h; ++oy) {
    const double y0 = part.y + oy * step_y, y1 = y0 + step_y;
    for (int ox = 0; ox < w; ++ox) {
      const double x0 = part.x + ox * step_x, x1 = x0 + step_x;
      double r = 0, g = 0, b = 0, area = 0;
      // From the source row holding the top edge to the last one that begins above the bottom
      // edge. With 6.5 rows onto 4, the last output row covers 4.875 to 6.5: rows 4, 5 and 6 weigh
      // 0.125, 1 and 0.5.
      for (int y = static_cast<int>(std::floor(y0)); y < y1; ++y) {
        const double dy = std::min<double>(y1, y + 1) - std::max<double>(y0, y);
        for (int x = static_cast<int>(std::floor(x0)); x < x1; ++x) {
          const double a = dy * (std::min<double>(x1, x + 1) - std::max<double>(x0, x));
          // Only the far edges are clamped, so a part must not start below zero. In a source 10
          // wide with a part of 10.5, column 10 reads column 9 again, which then counts for 1.5 of
          // the 3.5 columns under the last output pixel.
          const Linear& c =
              source.at(std::min(x, source.width - 1), std::min(y, source.height - 1));
          r += c.r * a;
          g += c.g * a;
          b += c.b * a;
          area += a;
        }
      }
      // Dividing by the weights actually summed keeps a flat area at its own level, whatever the
      // rounding of the edges.
      out.at(ox, oy) = {static_cast<float>(r / area), static_cast<float>(g / area),
                        static_cast<float>(b / area)};
    }
  }
  return out;
}

// The largest gap in one channel of one pixel, so a single wrong pixel is not averaged away. Both
// pictures must have the same size, since the first one's count indexes both.
double largest_difference(const LinearImage& a, const LinearImage& b) {
  double most = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (const float d : {a.pixels[i].r - b.pixels[i].r, a.pixels[i].g - b.pixels[i].g,
                          a.pixels[i].b - b.pixels[i].b}) {
      most = std::max(most, static_cast<double>(std::abs(d)));
    }
  }
  return most;
}

// The seven passes of Adam7: where each starts and how far apart its pixels are.
constexpr int pass_x0[] = {0, 4, 0, 2, 0, 1, 0}, pass_y0[] = {0, 0, 4, 0, 2, 0, 1};
// Row 0 shows how the passes share a row: the first takes columns 0, 8, 16, the second 4, 12, the
// fourth 2, 6, 10 and the sixth the odd ones. Over all seven, every pixel comes exactly once.
constexpr int pass_dx[] = {8, 8, 4, 4, 2, 2, 1}, pass_dy[] = {8, 8, 8, 4, 4, 2, 2};

TEST(ScrtoolInput, AreaScalerAveragesHoweverTheLinesCome) {
  struct Geometry {
    std::string name;
    int source_w, source_h;
    Region part;
    int w, h;
  };
  // The steps are whole, fractional or below one. The first case has 750/640 = 1.171875 across and
  // 700/350 = 2 down; in the fourth, 41.3/160 is about 0.26, so neighbouring output pixels share a
  // source pixel.
  const std::vector<Geometry> geometries = {
      {"down, cropped", 1000, 700, {125, 0, 750, 700}, 640, 350},
      {"down, fractional part", 997, 613, {10.3, 7.7, 803.4, 590.1}, 211, 97},
      {"up", 100, 50, {0, 0, 100, 50}, 640, 350},
      {"up, cropped", 90, 31, {3.5, 0, 41.3, 31}, 160, 88},
      {"one pixel", 1, 1, {0, 0, 1, 1}, 7, 5},
      // Reaching half a pixel past the edges, where the edge's pixels stand in.
      {"past the edges", 10, 6, {0, 0, 10.5, 6.5}, 3, 4},
  };
  using Feed = std::function<void(AreaScaler&, const LinearImage&)>;
  // Each feed must hand over every source pixel once, because the reference counts it once. That
  // includes lines outside the part, such as columns 0 to 124 of the first geometry, which must
  // not change the result.
  const std::vector<std::pair<std::string, Feed>> feeds = {
      {"rows in order",
       [](AreaScaler& s, const LinearImage& im) {
         for (int y = 0; y < im.height; ++y) s.add_row(y, &im.pixels[y * im.width]);
       }},
      {"rows bottom up",
       [](AreaScaler& s, const LinearImage& im) {
         for (int y = im.height - 1; y >= 0; --y) s.add_row(y, &im.pixels[y * im.width]);
       }},
      {"columns right to left",
       [](AreaScaler& s, const LinearImage& im) {
         // Pixels are stored row by row, so a column is gathered into a buffer first; the same
         // buffer is refilled for the next column.
         std::vector<Linear> column(im.height);
         for (int x = im.width - 1; x >= 0; --x) {
           for (int y = 0; y < im.height; ++y) column[y] = im.at(x, y);
           s.add_column(x, column.data());
         }
       }},
      {"interlaced passes",
       [](AreaScaler& s, const LinearImage& im) {
         // Wide enough for the last pass, which takes every column of its rows. The pixels are
         // packed together here; their spacing goes to the scaler as start and step.
         std::vector<Linear> part(im.width);
         for (int pass = 0; pass < 7; ++pass) {
           for (int y = pass_y0[pass]; y < im.height; y += pass_dy[pass]) {
             int count = 0;
             for (int x = pass_x0[pass]; x < im.width; x += pass_dx[pass])
               part[count++] = im.at(x, y);
             // A narrow picture has passes with rows but no columns: at 1 by 1, the second pass
             // starts at column 4 of row 0 and finds nothing to hand over.
             if (count > 0) s.add_row_part(y, pass_x0[pass], pass_dx[pass], part.data(), count);
           }
         }
       }},
  };
  for (const Geometry& g : geometries) {
    const LinearImage source = noise(g.source_w, g.source_h);
    const LinearImage expected = area_average(source, g.part, g.w, g.h);
    for (const auto& [name, feed] : feeds) {
      SCOPED_TRACE(g.name + ", " + name);
      // A new scaler for each feed, so that nothing is carried over from one order of lines to the
      // next.
      AreaScaler scaler(g.source_w, g.source_h, g.part, g.w, g.h);
      feed(scaler, source);
      // Not compared exactly, as the order of adding alone can change the rounding. The limit is
      // far below one 8-bit step, about 0.0039.
      EXPECT_LT(largest_difference(scaler.result(), expected), 2e-5);
    }
  }
}

TEST(ScrtoolInput, PaletteRecordTextIsSixteenDisplayColours) {
  using scrtool::PaletteRecord;
  const PaletteRecord record = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  EXPECT_EQ(scrtool::palette_record_text(record), "0 1 2 3 4 5 20 7 56 57 58 59 60 61 62 63");
  EXPECT_EQ(scrtool::parse_palette_record(scrtool::palette_record_text(record)), record);
  // The form is strict: one space between numbers and nothing before or after them. The "6x" case
  // catches a parser that stops at the first character that is no digit and takes the 6.
  for (const std::string bad :
       {"0 1 2 3 4 5 20 7 56 57 58 59 60 61 62",  // fifteen
        "0 1 2 3 4 5 20 7 56 57 58 59 60 61 62 63 0",
        "0 1 2 3 4 5 20 7 56 57 58 59 60 61 62 64",  // no display colour
        " 0 1 2 3 4 5 20 7 56 57 58 59 60 61 62 63", "0  1 2 3 4 5 20 7 56 57 58 59 60 61 62 63",
        "0 1 2 3 4 5 20 7 56 57 58 59 60 61 62 63\n", "0 1 2 3 4 5 20 7 56 57 58 59 60 61 62 6x",
        ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(scrtool::parse_palette_record(bad).has_value());
  }
}

TEST(ScrtoolInput, IndexedPicturesAreTakenExactlyOnlyWhenTheyArePictures) {
  using scrtool::ImageHeader;
  using scrtool::PaletteRecord;
  constexpr std::size_t pixels = 640 * 350;
  constexpr std::uint32_t black = 0x000000, white = 0xFFFFFF, brown = 0xAA5500, pink = 0xFF55FF;
  // Ordered unlike the default palette, so the attributes tell which of the two was used: white is
  // 0 here and 15 there, black 2 here and 0 there.
  const PaletteRecord record = {63, 6, 0, 1, 2, 3, 4, 5, 7, 56, 57, 58, 59, 60, 61, 20};
  auto colours_of = [](std::initializer_list<std::uint32_t> cycle) {
    std::vector<std::uint32_t> all(pixels);
    for (std::size_t i = 0; i < pixels; ++i) all[i] = cycle.begin()[i % cycle.size()];
    return all;
  };
  auto indices_of = [](std::initializer_list<std::uint8_t> cycle) {
    std::vector<std::uint8_t> all(pixels);
    for (std::size_t i = 0; i < pixels; ++i) all[i] = cycle.begin()[i % cycle.size()];
    return all;
  };
  struct Case {
    std::string name;
    ImageHeader header;
    std::vector<std::uint32_t> colours;
    // Must agree with the colours pixel by pixel; empty where the picture has no palette.
    std::vector<std::uint8_t> indices;
    bool opaque;
    std::optional<PaletteRecord> palette;  // none: not taken exactly
    std::vector<std::uint8_t> attributes;  // the first pixels' (the cycle)
  };
  ImageHeader in_order;  // a palette of its own, in order, with a colour twice
  // White stands at entries 0 and 2, and the expected attributes are 0, 1, 2: indices are kept as
  // they are. A lookup by colour would turn the third into 0.
  in_order.palette = {{0xFF, 0xFF, 0xFF}, {0, 0, 0}, {0xFF, 0xFF, 0xFF}};
  in_order.palette_alpha = {255, 255, 255};
  ImageHeader reordered;  // as an editor re-saves it, with the record kept
  // This order does not fit the record, so pixels are matched by colour: brown, index 0 here,
  // becomes attribute 15, and white, index 1, becomes 0.
  reordered.palette = {{0xAA, 0x55, 0}, {0xFF, 0xFF, 0xFF}};
  reordered.palette_alpha = {255, 255};
  reordered.record = record;
  ImageHeader grey_with_record;  // no palette at all, the record kept
  grey_with_record.record = record;
  ImageHeader long_palette;
  // No pixel uses the filler colour, so it must not stop the picture from being taken. The two
  // used entries go to the default palette, pink to 13 and black to 0.
  long_palette.palette.assign(200, {0x12, 0x34, 0x56});
  long_palette.palette[7] = {0xFF, 0x55, 0xFF};
  long_palette.palette[9] = {0, 0, 0};
  long_palette.palette_alpha.assign(200, 255);
  ImageHeader padded;  // the record's colours in order, padded with black to 256 entries
  for (const std::uint8_t colour : record) {
    const std::uint32_t rgb = platform::display_colour_rgb(colour);
    padded.palette.push_back({static_cast<std::uint8_t>(rgb >> 16),
                              static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)});
  }
  // This adds entries 16 to 255 only. The header's own record stays unset, so the expected palette
  // has to come from the first 16 entries. A pixel of entry 16 rules that out, and the picture
  // goes onto the default palette instead.
  padded.palette.resize(256, {0, 0, 0});
  padded.palette_alpha.assign(256, 255);
  // Unlike the long palette's filler, this colour is used by a pixel, so the picture is refused.
  ImageHeader odd_colour = in_order;
  odd_colour.palette[1] = {1, 2, 3};
  const PaletteRecord default_palette = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  // Display colours 9 and 36, first seen in that order, on the first attributes free.
  constexpr std::uint32_t blue = 0x0000FF, red = 0xFF0000;
  // White keeps its attribute 15 from the default palette; 0 and 1 are free because no pixel has
  // their default colours.
  PaletteRecord lacking_palette = default_palette;
  lacking_palette[0] = 9;
  lacking_palette[1] = 36;
  // The picture's three entries come first, and the attributes it does not define keep their
  // default colours.
  PaletteRecord in_order_palette = default_palette;
  in_order_palette[0] = 63;
  in_order_palette[1] = 0;
  in_order_palette[2] = 63;
  const std::vector<Case> cases = {
      {"own palette in order",
       in_order,
       colours_of({white, black, white}),
       indices_of({0, 1, 2}),
       true,
       in_order_palette,
       {0, 1, 2}},
      {"reordered, with the record",
       reordered,
       colours_of({brown, white}),
       indices_of({0, 1}),
       true,
       record,
       {15, 0}},
      {"grey, with the record",
       grey_with_record,
       colours_of({black, white, black}),
       {},
       true,
       record,
       {2, 0, 2}},
      {"a long palette, three colours used",
       long_palette,
       colours_of({pink, black}),
       indices_of({7, 9}),
       true,
       default_palette,
       {13, 0}},
      {"a palette padded past 16 entries that no pixel uses",
       padded,
       colours_of({white, brown, black}),
       indices_of({0, 15, 2}),
       true,
       record,
       {0, 15, 2}},
      {"a palette padded past 16 entries, a pixel of entry 16",
       padded,
       colours_of({white, black}),
       indices_of({0, 16}),
       true,
       default_palette,
       {15, 0}},
      {"an index past the palette",
       in_order,
       colours_of({white, black}),
       indices_of({0, 3}),
       true,
       std::nullopt,
       {}},
      {"a colour seen through",
       in_order,
       colours_of({white, black}),
       indices_of({0, 1}),
       false,
       std::nullopt,
       {}},
      {"a colour no display has",
       odd_colour,
       colours_of({white, 0x010203}),
       indices_of({0, 1}),
       true,
       std::nullopt,
       {}},
      {"RGB or grey, of the default palette's colours",
       ImageHeader{},
       colours_of({white, black}),
       {},
       true,
       default_palette,
       {15, 0}},
      {"RGB, with colours the default palette lacks",
       ImageHeader{},
       colours_of({blue, white, red, blue}),
       {},
       true,
       lacking_palette,
       {0, 15, 1, 0}},
      {"RGB, a colour no display has",
       ImageHeader{},
       colours_of({white, 0x010203}),
       {},
       true,
       std::nullopt,
       {}},
      {"RGB, a colour seen through",
       ImageHeader{},
       colours_of({white}),
       {},
       false,
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto picture = scrtool::exact_picture(c.header, c.colours, c.indices, c.opaque);
    // This must come before the values are read: past it, either both palettes exist or neither
    // does, so the skip below covers both.
    ASSERT_EQ(picture.has_value(), c.palette.has_value());
    if (!picture) continue;
    EXPECT_EQ(picture->palette, *c.palette);
    for (std::size_t i = 0; i < c.attributes.size(); ++i) {
      EXPECT_EQ(picture->attributes[i], c.attributes[i]) << "pixel " << i;
    }
  }
  // More than 16 colours is no picture.
  std::vector<std::uint32_t> seventeen(pixels);
  // Display colours 0 to 16 in turn. Each is valid alone, so only their number can be the reason
  // for refusal, and the record in the header does not change that.
  for (std::size_t i = 0; i < pixels; ++i) {
    seventeen[i] = platform::display_colour_rgb(static_cast<std::uint8_t>(i % 17));
  }
  EXPECT_FALSE(scrtool::exact_picture(grey_with_record, seventeen, {}, true).has_value());
}

}  // namespace

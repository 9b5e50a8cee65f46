// The window's frame path draws only what changed: after any run of changes the surface must
// hold exactly what a full drawing of the same screen gives, at every window shape, with the
// smooth step of the scaling blending neighbouring pixels in.
#include "host/window/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

namespace host {
namespace {

struct Surface {
  Surface(int w, int h)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888)) {}
  ~Surface() { SDL_FreeSurface(surface); }
  SDL_Surface* surface;
};

// The first pixel where two surfaces differ, or "" when they are the same.
std::string first_difference(SDL_Surface* a, SDL_Surface* b) {
  for (int y = 0; y < a->h; ++y) {
    const auto* row_a = static_cast<const std::uint8_t*>(a->pixels) + y * a->pitch;
    const auto* row_b = static_cast<const std::uint8_t*>(b->pixels) + y * b->pitch;
    if (std::memcmp(row_a, row_b, static_cast<std::size_t>(a->w) * 4) == 0) continue;
    for (int x = 0; x < a->w; ++x) {
      if (std::memcmp(row_a + 4 * x, row_b + 4 * x, 4) != 0) {
        return std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return "";
}

TEST(WindowFrame, DrawingWhatChangedEqualsDrawingEverything) {
  struct Shape {
    int w, h;
    Aspect aspect;
    bool note;
  };
  const std::vector<Shape> shapes = {
      {640, 480, Aspect::four_three, false}, {1280, 960, Aspect::four_three, false},
      {1000, 777, Aspect::four_three, true}, {333, 250, Aspect::four_three, false},
      {800, 700, Aspect::four_three, true},  {640, 350, Aspect::square, true},
      {1500, 700, Aspect::square, false},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
    platform::EgaAdapter adapter;
    adapter.mode = platform::DisplayMode::graphics;
    std::mt19937 random(7);
    for (int y = 0; y < platform::screen_height; ++y) {
      for (int x = 0; x < platform::screen_width; ++x) {
        adapter.memory.set_pixel(0, x, y, static_cast<std::uint8_t>(random() % 16));
      }
    }
    Surface shown(shape.w, shape.h);
    WindowFrame frame(shape.aspect);
    if (shape.note) frame.set_note({"Saved SNAP0001.SCR", false, false});
    frame.draw(adapter, shown.surface, true);
    for (int round = 0; round < 40; ++round) {
      // A cross-hair sized block somewhere, now and then at an edge, or a palette step.
      if (round % 9 == 8) {
        adapter.palette.registers[static_cast<std::size_t>(random() % 16)] =
            static_cast<std::uint8_t>(random() % 64);
      } else {
        const int x0 = round % 5 == 0 ? 0 : static_cast<int>(random() % 630);
        const int y0 = round % 7 == 0 ? 340 : static_cast<int>(random() % 340);
        const auto attribute = static_cast<std::uint8_t>(random() % 16);
        const int block_w = 1 + static_cast<int>(random() % 10);
        const int block_h = 1 + static_cast<int>(random() % 10);
        for (int y = y0; y < y0 + block_h; ++y) {
          for (int x = x0; x < x0 + block_w; ++x) {
            adapter.memory.set_pixel(0, x, y, attribute);
          }
        }
      }
      const std::vector<SDL_Rect> drawn = frame.draw(adapter, shown.surface, false);
      EXPECT_FALSE(drawn.empty());
      Surface full(shape.w, shape.h);
      WindowFrame fresh(shape.aspect);
      if (shape.note) fresh.set_note({"Saved SNAP0001.SCR", false, false});
      fresh.draw(adapter, full.surface, true);
      const std::string where = first_difference(shown.surface, full.surface);
      ASSERT_EQ(where, "") << "round " << round << ": the window differs at " << where;
    }
    // Nothing changed: nothing is drawn.
    EXPECT_TRUE(frame.draw(adapter, shown.surface, false).empty());
  }
}

// Between two rows of the picture the smooth step mixes their two colours: at a shape that
// scales unevenly every pixel of the picture lies between them, channel by channel, and some
// pixels are true mixes.
TEST(WindowFrame, TheSmoothStepMixesNeighbouringColoursOnly) {
  platform::EgaAdapter adapter;
  adapter.mode = platform::DisplayMode::graphics;
  // Blue (attribute 1, 0x0000AA) and red (attribute 4, 0xAA0000) rows in turn.
  for (int y = 0; y < platform::screen_height; ++y) {
    for (int x = 0; x < platform::screen_width; ++x) {
      adapter.memory.set_pixel(0, x, y, static_cast<std::uint8_t>(y % 2 ? 4 : 1));
    }
  }
  for (const Aspect aspect : {Aspect::four_three, Aspect::square}) {
    SCOPED_TRACE(aspect == Aspect::four_three ? "4:3" : "square");
    Surface shown(1000, 777);
    WindowFrame frame(aspect);
    frame.draw(adapter, shown.surface, true);
    int outside = 0;
    int mixes = 0;
    for (int y = 0; y < shown.surface->h; ++y) {
      const auto* row =
          static_cast<const std::uint32_t*>(shown.surface->pixels) + y * shown.surface->pitch / 4;
      for (int x = 0; x < shown.surface->w; ++x) {
        const std::uint32_t red = (row[x] >> 16) & 0xFF, green = (row[x] >> 8) & 0xFF,
                            blue = row[x] & 0xFF;
        if (red > 0xAA || green != 0 || blue > 0xAA) ++outside;
        if (red > 0 && red < 0xAA && blue > 0 && blue < 0xAA) ++mixes;
      }
    }
    EXPECT_EQ(outside, 0) << "pixels of a colour that is no mix of the two";
    EXPECT_GT(mixes, 0);
  }
}

// The pixel at (x, y) of a surface of 2, 3 or 4 bytes a pixel, as the colour it shows.
std::array<Uint8, 3> shown_colour(SDL_Surface* surface, int x, int y) {
  const int bpp = surface->format->BytesPerPixel;
  const auto* at = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * bpp;
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, at, static_cast<std::size_t>(bpp));  // little-endian: the low bytes
  std::array<Uint8, 3> rgb{};
  SDL_GetRGB(pixel, surface->format, &rgb[0], &rgb[1], &rgb[2]);
  return rgb;
}

// A desktop of 15, 16 or 24 bits a pixel, or of its channels in another order, shows each of the
// default palette's colours as near as its pixels can hold them. The colours are written out
// from the display's rule: red 0xAA for bit 2 and 0x55 for bit 5, green bits 1 and 4, blue bits
// 0 and 3.
TEST(WindowFrame, EveryPixelFormatShowsTheDisplayColours) {
  const int palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  platform::EgaAdapter adapter;
  adapter.mode = platform::DisplayMode::graphics;
  // Sixteen upright stripes, one of each attribute.
  for (int y = 0; y < platform::screen_height; ++y) {
    for (int x = 0; x < platform::screen_width; ++x) {
      adapter.memory.set_pixel(0, x, y, static_cast<std::uint8_t>(x / 40));
    }
  }
  const Uint32 formats[] = {SDL_PIXELFORMAT_RGB565,   SDL_PIXELFORMAT_RGB555,
                            SDL_PIXELFORMAT_BGR565,   SDL_PIXELFORMAT_RGB24,
                            SDL_PIXELFORMAT_BGR24,    SDL_PIXELFORMAT_BGR888,
                            SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888};
  for (const Uint32 format : formats) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 350, 0, format);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    WindowFrame frame(Aspect::square);
    frame.draw(adapter, surface, true);
    for (int attribute = 0; attribute < 16; ++attribute) {
      const int v = palette[attribute];
      const auto level = [v](int high, int low) {
        return static_cast<Uint8>((v >> high & 1) * 0xAA + (v >> low & 1) * 0x55);
      };
      std::array<Uint8, 3> expected{};
      SDL_GetRGB(SDL_MapRGB(surface->format, level(2, 5), level(1, 4), level(0, 3)),
                 surface->format, &expected[0], &expected[1], &expected[2]);
      EXPECT_EQ(shown_colour(surface, attribute * 40 + 20, 175), expected)
          << "attribute " << attribute;
    }
    SDL_FreeSurface(surface);
  }
}

}  // namespace
}  // namespace host

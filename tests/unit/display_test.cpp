// The emulated display: planes, pages and the frame a front-end shows.
#include <gtest/gtest.h>

#include <random>

#include "platform/ega_adapter.h"

namespace platform {
namespace {

// Each page gets its own noise, so a frame built from the wrong page, or one that skips the
// palette, gives wrong pixels.
TEST(Display, FrameShowsTheVisiblePageThroughThePalette) {
  EgaAdapter adapter;
  adapter.mode = DisplayMode::graphics;
  std::mt19937 random(7);
  for (int page = 0; page < 2; ++page) {
    for (int y = 0; y < screen_height; ++y) {
      for (int x = 0; x < screen_width; ++x) adapter.memory.set_pixel(page, x, y, random() % 16);
    }
  }
  // 13 has no factor in common with 64, so the sixteen registers all differ (5, 18, 31, ...) and
  // none holds its own index.
  for (int a = 0; a < 16; ++a)
    adapter.palette.registers[a] = static_cast<std::uint8_t>((a * 13 + 5) % 64);
  std::vector<std::uint32_t> frame(frame_pixels);
  for (const int page : {0, 1}) {
    adapter.visible_page = page;
    compose_frame(adapter, std::span<std::uint32_t, frame_pixels>(frame.data(), frame_pixels));
    // Counting mismatches gives one failure per page instead of one per pixel.
    int wrong = 0;
    for (int y = 0; y < screen_height; ++y) {
      for (int x = 0; x < screen_width; ++x) {
        const int colour = adapter.palette.registers[adapter.memory.pixel(page, x, y)];
        wrong += frame[y * screen_width + x] != display_colour_rgb(colour);
      }
    }
    EXPECT_EQ(wrong, 0) << "page " << page;
  }
}

// Bits 0 to 2 add 0xAA to blue, green and red, bits 3 to 5 add 0x55: 20 is 16 + 4, so red 0xAA and
// green 0x55.
TEST(Display, ColoursFollowTheSixBitRule) {
  EXPECT_EQ(display_colour_rgb(0), 0x000000u);
  EXPECT_EQ(display_colour_rgb(1), 0x0000AAu);
  EXPECT_EQ(display_colour_rgb(20), 0xAA5500u);  // brown
  EXPECT_EQ(display_colour_rgb(56), 0x555555u);
  EXPECT_EQ(display_colour_rgb(63), 0xFFFFFFu);
  EXPECT_EQ(display_colour_rgb(7), 0xAAAAAAu);
}

TEST(Display, MapMaskChoosesThePlanesAByteGoesTo) {
  EgaAdapter adapter;
  // Mask 0x05 opens planes 0 and 2, and 0x80 is a byte's leftmost pixel: colour 1 + 4.
  adapter.memory.select_planes(0x05);
  adapter.memory.write_byte(0, 0x80);
  EXPECT_EQ(adapter.memory.pixel(0, 0, 0), 5);
  adapter.memory.select_planes(0x08);
  adapter.memory.write_byte(32768 + 79, 0x01);  // page 1, end of row 0
  EXPECT_EQ(adapter.memory.pixel(1, 639, 0), 8);
  EXPECT_EQ(adapter.memory.pixel(0, 639, 0), 0);
}

TEST(Display, SmallMemoryHasFewerPagesAndPlanes) {
  EXPECT_EQ(DisplayMemory(256).page_count(), 2);
  // A page takes 32768 bytes in each of four planes, 128 KB together.
  EXPECT_EQ(DisplayMemory(128).page_count(), 1);
  EXPECT_EQ(EgaAdapter(64).attribute_limit(), 4);
  EXPECT_EQ(EgaAdapter(128).attribute_limit(), 16);
}

}  // namespace
}  // namespace platform

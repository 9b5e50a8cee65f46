#pragma once
#include <cstdint>
#include <string>

#include "services/block_image.h"

namespace main_screen {

inline constexpr services::Point main_cursor_start{320, 175};

// What the main screen keeps for the whole run.
struct MainScreenState {
  services::Point main_cursor = main_cursor_start;
  std::string last_key;
  std::int16_t cycling_colour = 0;
  // The picture file's palette record: byte a is the display colour of attribute a.
  std::string loaded_palette_record;
};

}  // namespace main_screen

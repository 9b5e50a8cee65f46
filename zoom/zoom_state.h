#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "services/block_image.h"

namespace zoom {

inline constexpr int zoom_block_size = 41;
inline constexpr int grid_line_attribute = 8;
inline constexpr int cell_pitch = 8;

// The pen mode is kept as the help text's word test: "jump" is Pen-Up Mode, the empty word
// Pen-Down Mode.
inline constexpr std::string_view pen_up_mode = "jump";
inline constexpr std::string_view pen_down_mode = "";

// The zoom editor's program-wide state. Each entry sets all of it afresh except the painting
// colour, which carries over from one stay in ZOOM Edit Mode to the next.
struct ZoomEditorState {
  services::BlockImage zoom_block;
  services::Point grid_cursor;
  services::Point pixel_cursor;
  int painting_colour = 0;
  std::string pen_mode;
  std::int16_t record_counter = 0;
};

}  // namespace zoom

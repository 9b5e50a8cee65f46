#pragma once
#include <cstdint>
#include <string>

#include "main_screen/main_screen_state.h"
#include "services/block_image.h"
#include "zoom/zoom_state.h"

namespace app {

// All of the program's state, held for the whole run.
struct ProgramState {
  services::BlockImage cross_hair_glyph;  // 13 x 11
  services::BlockImage box_glyph;         // 7 x 7
  std::string picture_name;
  std::string confirmation_answer;
  std::int16_t picture_record_counter = 0;
  main_screen::MainScreenState main_screen;
  zoom::ZoomEditorState zoom_editor;
};

}  // namespace app

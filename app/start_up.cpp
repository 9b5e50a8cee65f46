#include "app/program.h"

namespace app {
namespace {

constexpr const char* cross_hair_path = "bm320,175;r4;br2;bu2;u3;bd5;br2;r4;bl6;bd2;d3;";
constexpr const char* box_path = "bm2,2;r6;d6;l6;u6;";

}  // namespace

void start_up(services::Services& sv, ProgramState& state) {
  sv.hide_key_labels();
  // The original wrote 80h to port 1F0h, the data register of the hard-disk controller.
  // Nothing here depends on it and on a real machine it could disturb the disk, so this
  // machine does not perform it.
  sv.set_graphics_mode();
  sv.clear_screen();
  // Direct byte stores reach display memory through write_display_byte from here on.
  sv.draw_path(cross_hair_path);
  sv.draw_path(box_path);
  state.box_glyph = sv.capture_block({2, 2}, {8, 8});
  state.cross_hair_glyph = sv.capture_block({320, 170}, {332, 180});
}

void ask_picture_name(services::Services& sv, ProgramState& state) {
  do {
    sv.clear_screen();
    state.picture_name = sv.read_line("Filename to Load <ENTER>=egascrna");
    if (state.picture_name.empty()) state.picture_name = "egascrna";
    state.confirmation_answer = sv.read_line("<Y,n>");
  } while (state.confirmation_answer == "n");
}

}  // namespace app

#include <array>

#include "app/program.h"
#include "platform/picture_file.h"

namespace app {
namespace {

namespace layout = platform::picture_file;

constexpr int picture_file_number = 1;
constexpr int picture_record_length = layout::record_length;
constexpr int records_per_plane_block = layout::records_per_plane;

// The Map Mask that selects each plane block's bit plane, in the file's order.
constexpr std::array<std::uint8_t, 4> plane_block_masks = [] {
  std::array<std::uint8_t, 4> masks{};
  for (std::size_t i = 0; i < masks.size(); ++i)
    masks[i] = static_cast<std::uint8_t>(1u << layout::plane_order[i]);
  return masks;
}();

}  // namespace

void load_picture(services::Services& sv, ProgramState& state) {
  sv.clear_screen();
  sv.open_record_file(state.picture_name + ".scr", picture_file_number, picture_record_length);
  state.picture_record_counter = 1;
  sv.read_record(picture_file_number, 1);
  state.main_screen.loaded_palette_record = std::string(sv.record_buffer(picture_file_number));
  for (int a = 0; a < 16; ++a) {
    sv.set_palette(a, static_cast<std::uint8_t>(state.main_screen.loaded_palette_record[a]));
  }
  for (const std::uint8_t mask : plane_block_masks) {
    sv.select_planes(mask);
    load_plane_block(sv, state);
  }
  sv.close_file();
  sv.select_planes(0x0F);
  state.main_screen.main_cursor = main_screen::main_cursor_start;
}

void load_plane_block(services::Services& sv, ProgramState& state) {
  for (int r = 0; r < records_per_plane_block; ++r) {
    ++state.picture_record_counter;
    sv.read_record(picture_file_number, state.picture_record_counter);
    const std::string_view record = sv.record_buffer(picture_file_number);
    for (int j = 0; j < picture_record_length; ++j) {
      sv.write_display_byte(static_cast<std::uint32_t>(picture_record_length * r + j),
                            static_cast<std::uint8_t>(record[j]));
    }
  }
}

}  // namespace app

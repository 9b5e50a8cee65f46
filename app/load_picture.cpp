/*
 * Loads a picture from fixed-length records onto the display: the first record becomes the
 * palette, the rest fill the bit planes one after another. Both functions share
 * picture_record_counter, which load_picture sets to 1 and load_plane_block advances before a
 * read, so the planes must follow in file order.
 */
#include "app/program.h"
#include "platform/picture_file.h"

namespace app {
namespace {

namespace layout = platform::picture_file;

constexpr int picture_file_number = 1;

}  // namespace

void load_picture(services::Services& sv, ProgramState& state) {
  sv.clear_screen();
  sv.open_record_file(state.picture_name + ".scr", picture_file_number, layout::record_length);
  state.picture_record_counter = 1;
  sv.read_record(picture_file_number, 1);
  state.main_screen.loaded_palette_record = std::string(sv.record_buffer(picture_file_number));
  for (int a = 0; a < layout::palette_bytes; ++a) {
    sv.set_palette(a, static_cast<std::uint8_t>(state.main_screen.loaded_palette_record[a]));
  }
  // The file holds bit plane 2 before bit plane 1.
  for (const int plane : layout::plane_order) {
    // A mask with one bit set sends the bytes to a single plane: plane 2 gives 1 << 2 = 4.
    sv.select_planes(static_cast<std::uint8_t>(1u << plane));
    load_plane_block(sv, state);
  }
  sv.close_file();
  // Without this, later drawing would reach just the last plane loaded.
  sv.select_planes(0x0F);
  state.main_screen.main_cursor = main_screen::main_cursor_start;
}

void load_plane_block(services::Services& sv, ProgramState& state) {
  for (int r = 0; r < layout::records_per_plane; ++r) {
    ++state.picture_record_counter;
    sv.read_record(picture_file_number, state.picture_record_counter);
    const std::string_view record = sv.record_buffer(picture_file_number);
    for (int j = 0; j < layout::record_length; ++j) {
      sv.write_display_byte(static_cast<std::uint32_t>(layout::record_length * r + j),
                            static_cast<std::uint8_t>(record[j]));
    }
  }
}

}  // namespace app

/*
 * Keeps a cursor and the text of its row, and draws characters as glyphs into the adapter's active
 * page. Cursor and row text advance in any display mode, while drawing and scrolling need graphics
 * mode. A row's text goes to the host before it is cleared.
 */
#include "platform/text_console.h"

#include <array>

#include "platform/font_8x14.h"
#include "platform/host.h"

namespace platform {

void TextConsole::home() {
  row_ = 0;
  column_ = 0;
  row_text_.clear();
}

void TextConsole::write(std::string_view text, EgaAdapter& adapter, std::uint8_t foreground,
                        Host& host) {
  // As far as the row goes at a time: its cells are drawn line by line across.
  while (!text.empty()) {
    // The wrap waits for another character: text ending exactly at the edge leaves column_ at 80,
    // and erase_last can still step back over it.
    if (column_ == columns) new_line(adapter, host);
    const std::string_view run = text.substr(0, static_cast<std::size_t>(columns - column_));
    draw_cells(adapter, row_, column_, run, foreground);
    row_text_ += run;
    column_ += static_cast<int>(run.size());
    text.remove_prefix(run.size());
  }
}

void TextConsole::new_line(EgaAdapter& adapter, Host& host) {
  host.on_text_row(row_text_);
  row_text_.clear();
  column_ = 0;
  if (row_ + 1 < rows) {
    ++row_;
  } else if (adapter.mode == DisplayMode::graphics) {
    adapter.memory.scroll_up(adapter.active_page, cell_height);
  }
}

void TextConsole::erase_last(EgaAdapter& adapter) {
  // Rows above are out of reach: their text is already gone.
  if (column_ == 0 || row_text_.empty()) return;
  --column_;
  row_text_.pop_back();
  draw_cells(adapter, row_, column_, " ", 0);
}

void TextConsole::draw_cells(EgaAdapter& adapter, int row, int column, std::string_view characters,
                             std::uint8_t foreground) {
  if (adapter.mode != DisplayMode::graphics) return;
  // A cell is one byte wide, so the column adds directly as a byte offset.
  const std::uint32_t top =
      adapter.active_page * page_stride + row * cell_height * bytes_per_row + column;
  std::array<std::uint8_t, columns> line;
  for (int y = 0; y < cell_height; ++y) {
    for (std::size_t i = 0; i < characters.size(); ++i) {
      line[i] = font_8x14[static_cast<std::uint8_t>(characters[i])][y];
    }
    adapter.memory.put_bytes(top + y * bytes_per_row, std::span(line).first(characters.size()),
                             foreground);
  }
}

}  // namespace platform

#include "platform/text_console.h"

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
  for (const char c : text) {
    if (column_ == columns) new_line(adapter, host);
    draw_cell(adapter, row_, column_, static_cast<std::uint8_t>(c), foreground);
    row_text_ += c;
    ++column_;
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
  if (column_ == 0 || row_text_.empty()) return;
  --column_;
  row_text_.pop_back();
  draw_cell(adapter, row_, column_, ' ', 0);
}

void TextConsole::draw_cell(EgaAdapter& adapter, int row, int column, std::uint8_t character,
                            std::uint8_t foreground) {
  if (adapter.mode != DisplayMode::graphics) return;
  const Glyph8x14& glyph = font_8x14[character];
  const std::uint32_t offset =
      adapter.active_page * page_stride + row * cell_height * bytes_per_row + column;
  adapter.memory.put_cell(offset, std::span(glyph).first(cell_height), foreground);
}

}  // namespace platform

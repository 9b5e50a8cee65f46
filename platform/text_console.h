#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ega_adapter.h"
#include "platform/font_8x14.h"

namespace platform {

class Host;

// The 80 x 25 text grid of the 640 x 350 mode: characters are drawn into the active page as
// 8 x 14 cells, lit pixels in the foreground attribute and the rest attribute 0.
class TextConsole {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  static constexpr int cell_width = glyph_width;
  static constexpr int cell_height = glyph_height;

  int row() const { return row_; }
  int column() const { return column_; }
  // What the current row holds so far.
  const std::string& row_text() const { return row_text_; }

  void home();
  // Writes text at the cursor, wrapping to the next row after column 80.
  void write(std::string_view text, EgaAdapter& adapter, std::uint8_t foreground, Host& host);
  // Finishes the current row (the host is told of it) and goes to the start of the next,
  // scrolling the page when the cursor leaves the last row.
  void new_line(EgaAdapter& adapter, Host& host);
  // Steps back over the last character of the current row and blanks its cell.
  void erase_last(EgaAdapter& adapter);

 private:
  // Draws the cells of these characters from the column on (all within the row).
  void draw_cells(EgaAdapter& adapter, int row, int column, std::string_view characters,
                  std::uint8_t foreground);

  int row_ = 0;
  int column_ = 0;
  std::string row_text_;
};

}  // namespace platform

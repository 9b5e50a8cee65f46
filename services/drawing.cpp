#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/ascii.h"
#include "platform/machine.h"
#include "services/services.h"

namespace services {
namespace {

using platform::screen_height;
using platform::screen_width;

bool on_screen(int x, int y) {
  return x >= 0 && x < screen_width && y >= 0 && y < screen_height;
}

int clamp_attribute(int attribute) {
  return attribute > 15 ? 15 : (attribute < 0 ? 0 : attribute);
}

// One parsed command of a path string.
struct PathMove {
  bool blank = false;
  bool absolute = false;
  int dx = 0;
  int dy = 0;
};

constexpr int largest_path_number = 32767;

class PathParser {
 public:
  explicit PathParser(std::string_view text) : text_(text) {}

  // All commands, or nullopt when the string is not a path.
  std::optional<std::vector<PathMove>> parse() {
    std::vector<PathMove> moves;
    while (true) {
      skip_blanks();
      if (at_end()) return moves;
      if (peek() == ';') {
        ++pos_;
        continue;
      }
      std::optional<PathMove> move = command();
      if (!move) return std::nullopt;
      moves.push_back(*move);
      skip_blanks();
      if (!at_end() && peek() != ';') return std::nullopt;
    }
  }

 private:
  std::optional<PathMove> command() {
    PathMove move;
    if (lower(peek()) == 'b') {
      move.blank = true;
      ++pos_;
      skip_blanks();
      if (at_end()) return std::nullopt;
    }
    const char letter = lower(text_[pos_++]);
    if (letter == 'm') {
      const std::optional<int> x = number();
      skip_blanks();
      if (!x || at_end() || peek() != ',') return std::nullopt;
      ++pos_;
      const std::optional<int> y = number();
      if (!y) return std::nullopt;
      move.absolute = true;
      move.dx = *x;
      move.dy = *y;
      return move;
    }
    const std::optional<int> n = number();
    if (!n) return std::nullopt;
    switch (letter) {
      case 'u':
        move.dy = -*n;
        break;
      case 'd':
        move.dy = *n;
        break;
      case 'l':
        move.dx = -*n;
        break;
      case 'r':
        move.dx = *n;
        break;
      default:
        return std::nullopt;
    }
    return move;
  }

  std::optional<int> number() {
    skip_blanks();
    if (at_end() || !std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
    int value = 0;
    while (!at_end() && std::isdigit(static_cast<unsigned char>(peek()))) {
      value = value * 10 + (text_[pos_++] - '0');
      if (value > largest_path_number) return std::nullopt;
    }
    return value;
  }

  void skip_blanks() {
    while (!at_end() && peek() == ' ') ++pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  static char lower(char c) { return platform::ascii_lower(c); }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Pixels as bits of a word of 64 pixels, bit 63 the leftmost.
constexpr std::uint64_t leftmost_pixel = std::uint64_t{1} << 63;
constexpr std::uint64_t rightmost_pixel = 1;

// The fill's small steps are inlined by force: a sanitizer build leaves them out of line (their
// checks make them look large), and a fill takes each a few times for every row.

// The run of set bits of `open` that holds the single bit `bit`, whole; 0 where the bit is
// clear there.
[[gnu::always_inline]] constexpr std::uint64_t run_holding(std::uint64_t bit, std::uint64_t open) {
  if ((bit & open) == 0) return 0;
  // Adding the bit carries through the run's bits above it, and clears them.
  const std::uint64_t from_bit_up = open & ~(open + bit);
  // Below the bit, the run stops above the highest clear bit of open there.
  const std::uint64_t below = bit - 1;
  const std::uint64_t closed_below = ~open & below;
  const std::uint64_t run_below =
      closed_below == 0 ? below
                        : below & ~std::uint64_t{0} << (64 - std::countl_zero(closed_below));
  return from_bit_up | run_below;
}

// The runs of set bits of `open` that hold a bit of `seeds`, whole.
[[gnu::always_inline]] constexpr std::uint64_t runs_holding(std::uint64_t seeds,
                                                            std::uint64_t open) {
  std::uint64_t runs = 0;
  for (seeds &= open; seeds != 0; seeds &= ~runs) runs |= run_holding(seeds & (0 - seeds), open);
  return runs;
}

static_assert(runs_holding(0b0100'0000, 0b0111'0110) == 0b0111'0000);
static_assert(runs_holding(0b0000'0010, 0b0111'0110) == 0b0000'0110);
static_assert(runs_holding(0b0100'0010, 0b0111'0110) == 0b0111'0110);
static_assert(runs_holding(0b0000'1001, 0b0111'0110) == 0);
static_assert(runs_holding(rightmost_pixel, ~std::uint64_t{0}) == ~std::uint64_t{0});
static_assert(runs_holding(leftmost_pixel, leftmost_pixel | 1) == leftmost_pixel);

// The scan-line fill, on words of 64 pixels. A span, a row's run of pixels between borders, is
// filled whole once reached; from each filled span the spans of the rows above and below that
// it overlaps are reached unless that overlap already holds only the fill, so that a region
// already of the fill stops it, as it stopped the first version, which went pixel by pixel.
// The pixels reached do not depend on the order the spans are taken in, since a span changes
// only when it is filled: so the fill follows the spans of a row straight up or down as long
// as the next row has some under them, keeping each row it leaves (so no row is read twice on
// the way), and leaves for later, as pieces, the parts of a row left behind that a new span
// overhangs. Spans that stay inside one word of 64 pixels, wherever it starts (a cell of the
// zoom grid has its own), are followed in registers; wider ones word by word across the row.
class RegionFill {
 public:
  RegionFill(platform::DisplayMemory& memory, int page, std::uint8_t fill, std::uint8_t border)
      : paint_(memory, page, fill, border) {}

  void run(Point start) {
    // The first word has the start near its middle, so that a small region's spans lie inside.
    const int x = std::clamp((start.x & ~7) - 24, 0, platform::last_word_x);
    fill_piece({start.y, x, leftmost_pixel >> (start.x - x)});
    while (!pieces_.empty()) fill_piece(pieces_.pop());
  }

 private:
  // The spans of row y that hold these of the 64 pixels from x are to be filled.
  struct Piece {
    int y;
    int x;
    std::uint64_t seeds;
  };

  // Pieces last in, first out, held on the stack while they are few (a cell of the zoom grid
  // needs none beside the first), so that a small fill allocates nothing; left uninitialised
  // until pushed.
  class PieceStack {
   public:
    bool empty() const { return held_ == 0 && spilled_.empty(); }
    void push(const Piece& piece) {
      if (spilled_.empty() && held_ < local_.size()) {
        local_[held_++] = piece;
      } else {
        spilled_.push_back(piece);
      }
    }
    Piece pop() {
      if (spilled_.empty()) return local_[--held_];
      const Piece piece = spilled_.back();
      spilled_.pop_back();
      return piece;
    }

   private:
    std::array<Piece, 16> local_;
    std::size_t held_ = 0;
    std::vector<Piece> spilled_;
  };

  // A word of a row as the fill sees it: the pixels that are not border, and those not of
  // the fill.
  struct RowWord {
    std::uint64_t open;
    std::uint64_t unfilled;
  };

  // Spans of row y in its whole words first to last (word i from x = 64 * i), and those words
  // as they are now; the words between hold no span or more than one.
  struct RowSpans {
    int y = 0;
    int first = 0;
    int last = -1;
    std::array<std::uint64_t, platform::row_words> spans;
    std::array<RowWord, platform::row_words> words;
  };

  // What the fill reads and writes with.
  class Paint {
   public:
    Paint(platform::DisplayMemory& memory, int page, std::uint8_t fill, std::uint8_t border)
        : words_(memory.page_words(page)),
          // Compared as a filled pixel reads back: with 64 KB only the two low planes exist,
          // and a fill that looked for the higher bits would never see its own pixels, nor end.
          attribute_(static_cast<std::uint8_t>(fill & ((1 << memory.plane_count()) - 1))),
          fill_(platform::PixelWord::uniform(attribute_)),
          border_(platform::PixelWord::uniform(border)) {}

    [[gnu::always_inline]] platform::PixelWord read(int y, int x) const {
      return words_.read(y, x);
    }
    [[gnu::always_inline]] RowWord row_word(const platform::PixelWord& word) const {
      return {~word.same_as(border_), ~word.same_as(fill_)};
    }
    [[gnu::always_inline]] RowWord row_word(int y, int x) const { return row_word(read(y, x)); }

    // Fills the spans and keeps the word as it is then. (Where the fill is the border, filled
    // pixels are border now, but the word is only looked at again for pixels not yet filled.)
    [[gnu::always_inline]] void fill_spans(int y, int x, std::uint64_t spans, RowWord& word) const {
      words_.fill(y, x, spans, fill_);
      word.unfilled &= ~spans;
    }
    // The same, where `read` is the word as it was read just now, nothing written since.
    [[gnu::always_inline]] void fill_read_spans(int y, int x, std::uint64_t spans,
                                                const platform::PixelWord& read,
                                                RowWord& word) const {
      words_.fill_read(y, x, spans, fill_, read);
      word.unfilled &= ~spans;
    }

   private:
    platform::PageWords words_;
    std::uint8_t attribute_;
    // The fill and the border as words of 64 such pixels, to compare rows with.
    platform::PixelWord fill_;
    platform::PixelWord border_;
  };

  // The pixels of the word from x beside which a span may go on: its ends, but the screen's.
  static std::uint64_t inner_ends(int x) {
    return (x > 0 ? leftmost_pixel : 0) | (x < platform::last_word_x ? rightmost_pixel : 0);
  }

  void fill_piece(const Piece& piece) {
    // A copy in registers: the member would be read again after every store into display
    // memory (which might alias it), each read checked in a sanitizer build.
    const Paint paint = paint_;
    const platform::PixelWord pixels = paint.read(piece.y, piece.x);
    RowWord word = paint.row_word(pixels);
    const std::uint64_t spans = runs_holding(piece.seeds, word.open);
    if (spans == 0) return;
    if ((spans & inner_ends(piece.x)) != 0) return fill_across(piece.y, piece.x, spans);
    paint.fill_read_spans(piece.y, piece.x, spans, pixels, word);
    // Down, then up, each follow inlined with the paint in registers.
    follow_in_word(paint, piece.y, piece.x, spans, word, 1);
    follow_in_word(paint, piece.y, piece.x, spans, word, -1);
  }

  // The spans of a piece that may go on past its word. Out of line, as is every step that
  // holds whole rows: a small fill (a cell of the zoom grid) then needs no frame that large,
  // which a sanitizer build would fence with guard bytes at every call.
  [[gnu::noinline]] void fill_across(int y, int x, std::uint64_t spans) {
    RowSpans row = spans_by_word(y, x, spans);
    reach_across(row);
    fill_row(row);
    follow_across(row, 1);
    follow_across(row, -1);
  }

  [[gnu::noinline]] void follow_across_from(int y, int x, std::uint64_t spans, int dy) {
    follow_across(spans_by_word(y, x, spans), dy);
  }

  // From the spans of row y just filled, row after row in direction dy while the next row has
  // an unfilled span under them and the spans stay inside the word from x.
  [[gnu::always_inline]] void follow_in_word(const Paint& paint, int y, int x, std::uint64_t spans,
                                             RowWord word, int dy) {
    const std::uint64_t ends = inner_ends(x);
    for (int next = y + dy; next >= 0 && next < screen_height; y = next, next += dy) {
      const platform::PixelWord pixels = paint.read(next, x);
      RowWord next_word = paint.row_word(pixels);
      const std::uint64_t next_spans = runs_holding(spans & next_word.unfilled, next_word.open);
      if (next_spans == 0) return;
      // They may go on past the word.
      if ((next_spans & ends) != 0) return follow_across_from(y, x, spans, dy);
      paint.fill_read_spans(next, x, next_spans, pixels, next_word);
      const std::uint64_t behind = next_spans & word.open & word.unfilled;
      if (behind != 0) pieces_.push({y, x, behind});
      spans = next_spans;
      word = next_word;
    }
  }

  // Spans of row y given in the word from x, in the row's whole words as they are now.
  RowSpans spans_by_word(int y, int x, std::uint64_t spans) const {
    RowSpans row;
    row.y = y;
    row.first = row.last = x / 64;
    const int shift = x % 64;
    row.spans[row.first] = spans >> shift;
    if (shift != 0) row.spans[++row.last] = spans << (64 - shift);
    for (int i = row.first; i <= row.last; ++i) row.words[i] = paint_.row_word(y, 64 * i);
    trim(row);
    return row;
  }

  static void trim(RowSpans& row) {
    while (row.first < row.last && row.spans[row.first] == 0) ++row.first;
    while (row.last > row.first && row.spans[row.last] == 0) --row.last;
  }

  // A span that reaches the end of its word goes on in the next word, as far as it runs there:
  // within the row's words first each way, then past them, reading the words it comes to.
  void reach_across(RowSpans& row) const {
    for (int i = row.first; i < row.last; ++i) {
      if (row.spans[i] & rightmost_pixel)
        row.spans[i + 1] |= run_holding(leftmost_pixel, row.words[i + 1].open);
    }
    for (int i = row.last; i > row.first; --i) {
      if (row.spans[i] & leftmost_pixel)
        row.spans[i - 1] |= run_holding(rightmost_pixel, row.words[i - 1].open);
    }
    while (row.first > 0 && (row.spans[row.first] & leftmost_pixel)) {
      const RowWord word = paint_.row_word(row.y, 64 * (row.first - 1));
      const std::uint64_t run = run_holding(rightmost_pixel, word.open);
      if (run == 0) break;
      --row.first;
      row.words[row.first] = word;
      row.spans[row.first] = run;
    }
    while (row.last + 1 < platform::row_words && (row.spans[row.last] & rightmost_pixel)) {
      const RowWord word = paint_.row_word(row.y, 64 * (row.last + 1));
      const std::uint64_t run = run_holding(leftmost_pixel, word.open);
      if (run == 0) break;
      ++row.last;
      row.words[row.last] = word;
      row.spans[row.last] = run;
    }
    trim(row);
  }

  // Fills the row's spans and keeps its words as they are then.
  void fill_row(RowSpans& row) {
    for (int i = row.first; i <= row.last; ++i) {
      if (row.spans[i] != 0) paint_.fill_spans(row.y, 64 * i, row.spans[i], row.words[i]);
    }
  }

  // The same as follow_in_word, word by word across the row.
  void follow_across(const RowSpans& from, int dy) {
    std::array<RowSpans, 2> rows;
    rows[0] = from;
    RowSpans* row = &rows[0];
    RowSpans* next = &rows[1];
    for (next->y = row->y + dy; next->y >= 0 && next->y < screen_height; next->y += dy) {
      bool reached = false;
      for (int i = row->first; i <= row->last; ++i) {
        RowWord& word = next->words[i];
        word = paint_.row_word(next->y, 64 * i);
        next->spans[i] = runs_holding(row->spans[i] & word.unfilled, word.open);
        reached |= next->spans[i] != 0;
      }
      if (!reached) return;
      next->first = row->first;
      next->last = row->last;
      reach_across(*next);
      fill_row(*next);
      leave_behind(*row, *next);
      std::swap(row, next);
      next->y = row->y;
    }
  }

  // The spans of the row left behind that the new ones overhang and that are not filled yet.
  void leave_behind(const RowSpans& row, const RowSpans& next) {
    for (int i = next.first; i <= next.last; ++i) {
      if (next.spans[i] == 0) continue;
      const RowWord word =
          i >= row.first && i <= row.last ? row.words[i] : paint_.row_word(row.y, 64 * i);
      const std::uint64_t behind = next.spans[i] & word.open & word.unfilled;
      if (behind != 0) pieces_.push({row.y, 64 * i, behind});
    }
  }

  const Paint paint_;
  PieceStack pieces_;
};

}  // namespace

void Services::set_pixel(int x, int y, int attribute) {
  if (on_screen(x, y)) {
    adapter_.memory.set_pixel(adapter_.active_page, x, y, static_cast<std::uint8_t>(attribute));
  }
}

// Bresenham's line, both ends included, in the foreground; points off the screen are skipped.
void Services::draw_segment(Point from, Point to) {
  if (from.y == to.y) {
    // A row: the same pixels as the general walk below, as one run.
    if (from.y < 0 || from.y >= screen_height) return;
    const int left = std::max(std::min(from.x, to.x), 0);
    const int right = std::min(std::max(from.x, to.x), screen_width - 1);
    if (left <= right) {
      adapter_.memory.fill_run(adapter_.active_page, from.y, left, right - left + 1,
                               static_cast<std::uint8_t>(foreground_));
    }
    return;
  }
  if (from.x == to.x) {
    // A column: the same again, as one run down it.
    if (from.x < 0 || from.x >= screen_width) return;
    const int top = std::max(std::min(from.y, to.y), 0);
    const int bottom = std::min(std::max(from.y, to.y), screen_height - 1);
    if (top <= bottom) {
      adapter_.memory.fill_column(adapter_.active_page, from.x, top, bottom - top + 1,
                                  static_cast<std::uint8_t>(foreground_));
    }
    return;
  }
  const int dx = std::abs(to.x - from.x);
  const int dy = -std::abs(to.y - from.y);
  const int sx = from.x < to.x ? 1 : -1;
  const int sy = from.y < to.y ? 1 : -1;
  int error = dx + dy;
  Point p = from;
  while (true) {
    set_pixel(p.x, p.y, foreground_);
    if (p == to) break;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      p.x += sx;
    }
    if (twice <= dx) {
      error += dx;
      p.y += sy;
    }
  }
}

void Services::draw_path(std::string_view path, Caller at) {
  step();
  const std::optional<std::vector<PathMove>> moves = PathParser(path).parse();
  require(moves.has_value(), Op::draw_path, at);
  for (const PathMove& move : *moves) {
    const Point target =
        move.absolute ? Point{move.dx, move.dy} : Point{pen_.x + move.dx, pen_.y + move.dy};
    if (!move.blank) draw_segment(pen_, target);
    pen_ = target;
  }
}

void Services::draw_line(Point from, Point to, Caller) {
  step();
  draw_segment(from, to);
  pen_ = to;
}

void Services::plot_pixel(Point p, int attribute, Caller) {
  step();
  set_pixel(p.x, p.y, clamp_attribute(attribute));
  pen_ = p;
}

int Services::read_pixel(Point p, Caller) {
  step();
  if (!on_screen(p.x, p.y)) return -1;
  return adapter_.memory.pixel(adapter_.active_page, p.x, p.y);
}

void Services::fill_region(Point p, int fill, int border, Caller) {
  step();
  if (!on_screen(p.x, p.y)) return;
  RegionFill(adapter_.memory, adapter_.active_page,
             static_cast<std::uint8_t>(clamp_attribute(fill)),
             static_cast<std::uint8_t>(clamp_attribute(border)))
      .run(p);
}

BlockImage Services::capture_block(Point corner, Point opposite, Caller at) {
  step();
  const int left = std::min(corner.x, opposite.x);
  const int right = std::max(corner.x, opposite.x);
  const int top = std::min(corner.y, opposite.y);
  const int bottom = std::max(corner.y, opposite.y);
  require(on_screen(left, top) && on_screen(right, bottom), Op::capture_block, at);
  BlockImage image;
  image.width_ = right - left + 1;
  image.height_ = bottom - top + 1;
  image.attributes_.resize(static_cast<std::size_t>(image.width_) * image.height_);
  std::uint8_t* row = image.attributes_.data();
  for (int y = top; y <= bottom; ++y, row += image.width_) {
    adapter_.memory.read_run(adapter_.active_page, y, left, image.width_, row);
  }
  return image;
}

void Services::put_block(Point top_left, const BlockImage& image, PutMode mode, Caller at) {
  step();
  require(image.width_ > 0 && on_screen(top_left.x, top_left.y) &&
              on_screen(top_left.x + image.width_ - 1, top_left.y + image.height_ - 1),
          Op::put_block, at);
  const int page = adapter_.active_page;
  const std::uint8_t* row = image.attributes_.data();
  for (int y = top_left.y; y < top_left.y + image.height_; ++y, row += image.width_) {
    if (mode == PutMode::exclusive_or) {
      adapter_.memory.xor_run(page, y, top_left.x, image.width_, row);
    } else {
      adapter_.memory.write_run(page, y, top_left.x, image.width_, row);
    }
  }
}

}  // namespace services

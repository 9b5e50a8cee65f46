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

// The bits of a word of 64 pixels (bit 63 the leftmost) from pixel `first` on, first < 64.
constexpr std::uint64_t bits_from(int first) {
  return ~std::uint64_t{0} >> first;
}

// Pixels first to last, both below 64.
constexpr std::uint64_t bits_between(int first, int last) {
  return bits_from(first) & ~std::uint64_t{0} << (63 - last);
}

// A span to fill, by one of its pixels, and the span it was found from in the row above or
// below (filled already, so that row need not be looked at again where that span covers it).
struct Seed {
  int x;
  int y;
  int from_y;
  int from_left;
  int from_right;
};

// Seeds last in, first out, held on the stack while they are few (a cell of the zoom grid needs
// a handful), so that a small fill allocates nothing; left uninitialised until pushed.
class SeedStack {
 public:
  bool empty() const { return held_ == 0 && spilled_.empty(); }
  void push(const Seed& seed) {
    if (spilled_.empty() && held_ < local_.size()) {
      local_[held_++] = seed;
    } else {
      spilled_.push_back(seed);
    }
  }
  Seed pop() {
    if (spilled_.empty()) return local_[--held_];
    const Seed seed = spilled_.back();
    spilled_.pop_back();
    return seed;
  }

 private:
  std::array<Seed, 64> local_;
  std::size_t held_ = 0;
  std::vector<Seed> spilled_;
};

// The scan-line fill: each seed's span runs left and right up to the border and is filled; the
// spans of the rows above and below that lie within it are followed unless that part of them
// already holds only the fill, so that a region already of the fill stops it, as it stopped
// the first version, which went pixel by pixel. The pixels reached do not depend on the order
// the seeds are taken in, since a span changes only when it is filled whole. Rows are read 64
// pixels at a time.
class RegionFill {
 public:
  RegionFill(platform::DisplayMemory& memory, int page, std::uint8_t fill, std::uint8_t border)
      : memory_(memory),
        page_(page),
        // Compared as a filled pixel reads back: with 64 KB only the two low planes exist, and
        // a fill that looked for the higher bits would never see its own pixels, nor end.
        fill_attribute_(static_cast<std::uint8_t>(fill & ((1 << memory.plane_count()) - 1))),
        fill_(platform::PixelWord::uniform(fill_attribute_)),
        border_(platform::PixelWord::uniform(border)) {}

  void run(Point start) {
    seeds_.push({start.x, start.y, -1, 1, 0});
    while (!seeds_.empty()) fill_span(seeds_.pop());
  }

 private:
  std::uint64_t border_bits(int y, int index) const {
    return memory_.pixel_word(page_, y, index).same_as(border_);
  }

  void fill_span(const Seed& seed) {
    const int index = seed.x >> 6;
    const int bit = seed.x & 63;
    const std::uint64_t border = border_bits(seed.y, index);
    if (border & bits_between(bit, bit)) return;
    const int left = span_left(seed.y, index, border & ~bits_from(bit));
    const int right = span_right(seed.y, index, border & ~bits_between(0, bit));
    memory_.fill_run(page_, seed.y, left, right - left + 1, fill_attribute_);
    for (const int y : {seed.y - 1, seed.y + 1}) {
      if (y < 0 || y >= screen_height) continue;
      // That row holds only the fill over the span the seed was found from.
      if (y == seed.from_y && seed.from_left <= left && right <= seed.from_right) continue;
      follow_row(y, seed.y, left, right);
    }
  }

  // Just right of the last border pixel before the seed, given the border bits of the seed's
  // word that lie left of it.
  int span_left(int y, int index, std::uint64_t border_before) const {
    while (border_before == 0) {
      if (--index < 0) return 0;
      border_before = border_bits(y, index);
    }
    return 64 * index + 64 - std::countr_zero(border_before);
  }

  // Just left of the first border pixel after the seed.
  int span_right(int y, int index, std::uint64_t border_after) const {
    while (border_after == 0) {
      if (++index == platform::row_words) return screen_width - 1;
      border_after = border_bits(y, index);
    }
    return 64 * index + std::countl_zero(border_after) - 1;
  }

  // Pushes each span of row y within the span just filled, [left, right] of row filled_y, that
  // holds a pixel not of the fill, by its first pixel in that range.
  void follow_row(int y, int filled_y, int left, int right) {
    bool in_span = false;
    bool unfilled = false;
    int span_start = 0;
    for (int index = left >> 6; index <= right >> 6; ++index) {
      const int first = index == left >> 6 ? left & 63 : 0;
      const int last = index == right >> 6 ? right & 63 : 63;
      const platform::PixelWord word = memory_.pixel_word(page_, y, index);
      const std::uint64_t open = ~word.same_as(border_) & bits_between(first, last);
      const std::uint64_t not_fill = ~word.same_as(fill_);
      int at = 0;
      while (true) {
        if (!in_span) {
          const std::uint64_t starts = open & bits_from(at);
          if (!starts) break;
          at = std::countl_zero(starts);
          in_span = true;
          unfilled = false;
          span_start = 64 * index + at;
        }
        const std::uint64_t closed = ~open & bits_from(at);
        const int end = closed ? std::countl_zero(closed) : 64;
        const std::uint64_t past_span = closed ? bits_from(end) : 0;
        unfilled = unfilled || (not_fill & bits_from(at) & ~past_span) != 0;
        if (end == 64) break;  // the span goes on into the next word
        if (unfilled) seeds_.push({span_start, y, filled_y, left, right});
        in_span = false;
        at = end;
      }
    }
    if (in_span && unfilled) seeds_.push({span_start, y, filled_y, left, right});
  }

  platform::DisplayMemory& memory_;
  int page_;
  std::uint8_t fill_attribute_;
  // The fill and the border as words of 64 such pixels, to compare rows with.
  platform::PixelWord fill_;
  platform::PixelWord border_;
  SeedStack seeds_;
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

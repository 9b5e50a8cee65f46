#include <algorithm>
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

// Scans of one row a display byte at a time, for the fill. The first x from `from` up to `to`
// whose pixel has the attribute (or, with want_match false, has not), or to + 1.
int next_pixel(const platform::DisplayMemory& memory, int page, int y, int from, int to,
               std::uint8_t attribute, bool want_match) {
  for (int x = from; x <= to;) {
    const int column = x >> 3;
    std::uint8_t bits = memory.match_byte(page, y, column, attribute);
    if (!want_match) bits = static_cast<std::uint8_t>(~bits);
    bits &= static_cast<std::uint8_t>(0xFF >> (x & 7));
    if (bits) return std::min(8 * column + std::countl_zero(bits), to + 1);
    x = 8 * (column + 1);
  }
  return to + 1;
}

// The last x from `from` down to `to` whose pixel has the attribute, or to - 1.
int previous_match(const platform::DisplayMemory& memory, int page, int y, int from, int to,
                   std::uint8_t attribute) {
  for (int x = from; x >= to;) {
    const int column = x >> 3;
    const auto bits = static_cast<std::uint8_t>(memory.match_byte(page, y, column, attribute) &
                                                (0xFF << (7 - (x & 7))));
    if (bits) return std::max(8 * column + 7 - std::countr_zero(bits), to - 1);
    x = 8 * column - 1;
  }
  return to - 1;
}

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

// A scan-line fill with an explicit stack of seeds: each seed's span runs left and right up
// to the border; the spans above and below are followed unless they already hold the fill.
// Rows are scanned a display byte at a time.
void Services::fill_region(Point p, int fill, int border, Caller) {
  step();
  const auto fill_attribute = static_cast<std::uint8_t>(clamp_attribute(fill));
  const auto border_attribute = static_cast<std::uint8_t>(clamp_attribute(border));
  const int page = adapter_.active_page;
  platform::DisplayMemory& memory = adapter_.memory;
  if (!on_screen(p.x, p.y) || memory.pixel(page, p.x, p.y) == border_attribute) return;

  std::vector<Point> seeds{p};
  while (!seeds.empty()) {
    const Point seed = seeds.back();
    seeds.pop_back();
    if (memory.pixel(page, seed.x, seed.y) == border_attribute) continue;
    const int left = previous_match(memory, page, seed.y, seed.x - 1, 0, border_attribute) + 1;
    const int right =
        next_pixel(memory, page, seed.y, seed.x + 1, screen_width - 1, border_attribute, true) - 1;
    memory.fill_run(page, seed.y, left, right - left + 1, fill_attribute);

    for (const int y : {seed.y - 1, seed.y + 1}) {
      if (y < 0 || y >= screen_height) continue;
      int x = left;
      while (true) {
        x = next_pixel(memory, page, y, x, right, border_attribute, false);
        if (x > right) break;
        // A span of this row within [left, right]; it may reach further out.
        const int span_start = x;
        x = next_pixel(memory, page, y, x, right, border_attribute, true);
        const bool holds_only_fill =
            next_pixel(memory, page, y, span_start, x - 1, fill_attribute, false) == x;
        if (!holds_only_fill) seeds.push_back({span_start, y});
      }
    }
  }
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

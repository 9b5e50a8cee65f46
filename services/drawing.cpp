#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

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
  static char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

void Services::set_pixel(int x, int y, int attribute) {
  if (on_screen(x, y)) {
    adapter_.memory.set_pixel(adapter_.active_page, x, y, static_cast<std::uint8_t>(attribute));
  }
}

// Bresenham's line, both ends included, in the foreground; points off the screen are skipped.
void Services::draw_segment(Point from, Point to) {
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
void Services::fill_region(Point p, int fill, int border, Caller) {
  step();
  fill = clamp_attribute(fill);
  border = clamp_attribute(border);
  const int page = adapter_.active_page;
  platform::DisplayMemory& memory = adapter_.memory;
  if (!on_screen(p.x, p.y) || memory.pixel(page, p.x, p.y) == border) return;

  std::vector<Point> seeds{p};
  while (!seeds.empty()) {
    const Point seed = seeds.back();
    seeds.pop_back();
    if (memory.pixel(page, seed.x, seed.y) == border) continue;
    int left = seed.x;
    while (left > 0 && memory.pixel(page, left - 1, seed.y) != border) --left;
    int right = seed.x;
    while (right + 1 < screen_width && memory.pixel(page, right + 1, seed.y) != border) ++right;
    for (int x = left; x <= right; ++x)
      memory.set_pixel(page, x, seed.y, static_cast<std::uint8_t>(fill));

    for (const int y : {seed.y - 1, seed.y + 1}) {
      if (y < 0 || y >= screen_height) continue;
      int x = left;
      while (x <= right) {
        if (memory.pixel(page, x, y) == border) {
          ++x;
          continue;
        }
        // A span of this row within [left, right]; it may reach further out.
        const int span_start = x;
        bool holds_only_fill = true;
        while (x <= right && memory.pixel(page, x, y) != border) {
          if (memory.pixel(page, x, y) != fill) holds_only_fill = false;
          ++x;
        }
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
  image.attributes_.reserve(static_cast<std::size_t>(image.width_) * image.height_);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      image.attributes_.push_back(adapter_.memory.pixel(adapter_.active_page, x, y));
    }
  }
  return image;
}

void Services::put_block(Point top_left, const BlockImage& image, PutMode mode, Caller at) {
  step();
  require(image.width_ > 0 && on_screen(top_left.x, top_left.y) &&
              on_screen(top_left.x + image.width_ - 1, top_left.y + image.height_ - 1),
          Op::put_block, at);
  const int page = adapter_.active_page;
  const std::uint8_t* attribute = image.attributes_.data();
  for (int y = top_left.y; y < top_left.y + image.height_; ++y) {
    for (int x = top_left.x; x < top_left.x + image.width_; ++x, ++attribute) {
      const std::uint8_t value = mode == PutMode::exclusive_or
                                     ? adapter_.memory.pixel(page, x, y) ^ *attribute
                                     : *attribute;
      adapter_.memory.set_pixel(page, x, y, value);
    }
  }
}

}  // namespace services

#pragma once
#include <cstdint>
#include <vector>

namespace services {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle of pixels taken by capture_block and drawn by put_block; callers never look
// inside it.
class BlockImage {
 public:
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  friend class Services;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> attributes_;  // row by row
};

enum class PutMode { replace, exclusive_or };

}  // namespace services

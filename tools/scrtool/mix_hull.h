#pragma once
#include <array>
#include <vector>

#include "tools/scrtool/colour.h"

namespace scrtool {

// The colours that dithering can mix from a palette: the convex hull of its colours in linear
// light. Error diffusion aimed at a colour outside it can never pay its error back, so the
// error piles up and the dither sticks to one colour in flat islands with hard edges; aimed
// at the nearest colour inside it, the error stays small. Distances are taken with each
// channel weighed by its share of luminance, so that a colour is moved least in lightness.
class MixHull {
 public:
  explicit MixHull(const std::array<Linear, 16>& colours);
  // The colour of the hull nearest to c (c itself when inside).
  Linear nearest_mix(const Linear& c) const;

 private:
  using Point = std::array<double, 3>;
  struct Triangle {
    Point a, b, c;
  };
  // A plane that bounds the hull, and the triangles of colours in it.
  struct Side {
    Point normal;  // outwards, of length 1
    double offset;
    std::vector<Triangle> triangles;
  };
  static Point scaled(const Linear& c);
  static Linear unscaled(const Point& p);
  void add_side(const Point& normal, double offset, const Triangle& triangle);
  bool inside(const Point& p) const;
  void find_inner_cells();
  std::vector<Side> sides_;
  // Most colours of a picture lie well within the hull: the colour cube cut into cells, those
  // wholly inside marked, spares them the test of every side. Cells run by sRGB eighths.
  static constexpr int cells = 8;
  std::array<bool, cells * cells * cells> inner_cell_{};
};

}  // namespace scrtool

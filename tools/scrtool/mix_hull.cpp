#include "tools/scrtool/mix_hull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace scrtool {
namespace {

using Point = std::array<double, 3>;

Point minus(const Point& p, const Point& q) {
  return {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
}
double dot(const Point& p, const Point& q) {
  return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
}
Point cross(const Point& p, const Point& q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
Point along(const Point& from, const Point& direction, double t) {
  return {from[0] + t * direction[0], from[1] + t * direction[1], from[2] + t * direction[2]};
}

// The point of triangle abc nearest to p: a corner, a point of an edge, or one inside, by
// which side of each corner's and edge's region p lies.
Point nearest_on_triangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  const Point ab = minus(b, a), ac = minus(c, a), ap = minus(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Point bp = minus(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return along(a, ab, d1 / (d1 - d3));
  const Point cp = minus(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return along(a, ac, d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    return along(b, minus(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  const double sum = va + vb + vc;
  return along(along(a, ab, vb / sum), ac, vc / sum);
}

// Each channel weighed by its share of luminance (the square roots of 0.2126, 0.7152 and
// 0.0722), so that plain distances here count lightness most.
constexpr Point weight = {0.46108568, 0.84569498, 0.26870058};
constexpr double flat = 1e-9;  // in the plane, allowing for rounding

// The cells of one channel, by sRGB eighths, in linear light; a look-up by the value in
// 4096ths finds a value's cell unless a cell starts within those 4096ths.
struct ChannelCells {
  static constexpr int count = 8;
  std::array<float, count + 1> edge;
  std::array<std::uint8_t, 4097> by_4096ths;
  ChannelCells() {
    for (int k = 0; k <= count; ++k) {
      edge[k] = k == count ? 1.f : srgb_to_linear(static_cast<std::uint8_t>(k * 256 / count));
    }
    for (int j = 0; j <= 4096; ++j) {
      const int from = searched(j / 4096.f);
      by_4096ths[j] = static_cast<std::uint8_t>(from == searched((j + 1) / 4096.f) ? from : count);
    }
  }
  // The cell of v, 0 to 1.
  int of(float v) const {
    const int at = by_4096ths[static_cast<std::size_t>(v * 4096)];
    return at < count ? at : searched(v);
  }
  int searched(float v) const {
    return std::clamp(
        static_cast<int>(std::upper_bound(edge.begin() + 1, edge.end() - 1, v) - edge.begin() - 1),
        0, count - 1);
  }
};

const ChannelCells channel_cells;

}  // namespace

MixHull::Point MixHull::scaled(const Linear& c) {
  return {c.r * weight[0], c.g * weight[1], c.b * weight[2]};
}

Linear MixHull::unscaled(const Point& p) {
  return {static_cast<float>(p[0] / weight[0]), static_cast<float>(p[1] / weight[1]),
          static_cast<float>(p[2] / weight[2])};
}

MixHull::MixHull(const std::array<Linear, 16>& colours) {
  std::array<Point, 16> points;
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = scaled(colours[i]);
  // A face of the hull is a triangle of the colours with all of them on one side of its
  // plane (few enough to try all). Where they all lie in one plane, every triangle counts
  // from both sides, and the nearest point is still found on one of them.
  for (int i = 0; i < 16; ++i) {
    for (int j = i + 1; j < 16; ++j) {
      for (int k = j + 1; k < 16; ++k) {
        const Point across = cross(minus(points[j], points[i]), minus(points[k], points[i]));
        const double length = std::sqrt(dot(across, across));
        if (length < flat) continue;
        const Point normal = {across[0] / length, across[1] / length, across[2] / length};
        bool below = true, above = true;
        for (const Point& p : points) {
          const double side = dot(normal, minus(p, points[i]));
          below = below && side <= flat;
          above = above && side >= -flat;
        }
        const Triangle triangle{points[i], points[j], points[k]};
        if (below) add_side(normal, dot(normal, points[i]), triangle);
        if (above) {
          const Point inward = {-normal[0], -normal[1], -normal[2]};
          add_side(inward, dot(inward, points[i]), triangle);
        }
      }
    }
  }
  find_inner_cells();
}

bool MixHull::inside(const Point& p) const {
  for (const Side& side : sides_) {
    if (dot(side.normal, p) - side.offset > 0) return false;
  }
  return true;
}

// A cell is inside when its eight corners are: the hull is convex.
void MixHull::find_inner_cells() {
  const auto& edge = channel_cells.edge;
  std::array<bool, (cells + 1) * (cells + 1) * (cells + 1)> corner_inside;
  auto corner = [](int r, int g, int b) { return (r * (cells + 1) + g) * (cells + 1) + b; };
  for (int r = 0; r <= cells; ++r) {
    for (int g = 0; g <= cells; ++g) {
      for (int b = 0; b <= cells; ++b) {
        corner_inside[corner(r, g, b)] = inside(scaled({edge[r], edge[g], edge[b]}));
      }
    }
  }
  for (int r = 0; r < cells; ++r) {
    for (int g = 0; g < cells; ++g) {
      for (int b = 0; b < cells; ++b) {
        bool all = true;
        for (int k = 0; k < 8; ++k) {
          all = all && corner_inside[corner(r + (k >> 2 & 1), g + (k >> 1 & 1), b + (k & 1))];
        }
        inner_cell_[(r * cells + g) * cells + b] = all;
      }
    }
  }
}

// Colours of the display's grid often lie four or more in one plane: that plane is tested
// once, however many triangles it holds.
void MixHull::add_side(const Point& normal, double offset, const Triangle& triangle) {
  for (Side& side : sides_) {
    const Point d = minus(side.normal, normal);
    if (dot(d, d) < flat && std::abs(side.offset - offset) < flat) {
      side.triangles.push_back(triangle);
      return;
    }
  }
  sides_.push_back({normal, offset, {triangle}});
}

Linear MixHull::nearest_mix(const Linear& c) const {
  const ChannelCells& cell = channel_cells;
  if (c.r >= 0 && c.g >= 0 && c.b >= 0 && c.r <= 1 && c.g <= 1 && c.b <= 1 &&
      inner_cell_[(cell.of(c.r) * cells + cell.of(c.g)) * cells + cell.of(c.b)]) {
    return c;
  }
  const Point p = scaled(c);
  double best = std::numeric_limits<double>::max();
  Point nearest = p;
  // The nearest point lies on a face that p is beyond; none such, and p is inside.
  for (const Side& side : sides_) {
    if (dot(side.normal, p) - side.offset <= flat) continue;
    for (const Triangle& t : side.triangles) {
      const Point q = nearest_on_triangle(p, t.a, t.b, t.c);
      const Point d = minus(p, q);
      if (const double distance = dot(d, d); distance < best) {
        best = distance;
        nearest = q;
      }
    }
  }
  return best == std::numeric_limits<double>::max() ? c : unscaled(nearest);
}

}  // namespace scrtool

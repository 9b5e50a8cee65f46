#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tools/scrtool/colour.h"
#include "tools/scrtool/png_file.h"

namespace scrtool {

// An image in linear light, row by row.
struct LinearImage {
  int width = 0;
  int height = 0;
  std::vector<Linear> pixels;
  Linear& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const Linear& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

enum class Fit { stretch, crop, pad };

// A rectangle of an image, in its pixels (not necessarily whole ones).
struct Region {
  double x = 0, y = 0, width = 0, height = 0;
};

// Where an image goes on the screen: the part of it that is shown, onto which rectangle of
// the screen (all of it but for padding).
struct ScreenPlan {
  Region part;
  int x = 0, y = 0, width = 0, height = 0;
};

// The screen shows 4:3, so a 4:3 image fills it undistorted; other shapes are stretched to
// it, cropped to 4:3 about the centre, or padded with black to 4:3 about the centre. An image
// of exactly 640 x 350 is a screen already and is taken pixel for pixel.
ScreenPlan plan_screen(int width, int height, Fit fit);

// The note for a crop a user would not see coming (more than a small part of the picture
// cut away), naming what is kept and --fit pad; "" for a crop that keeps nearly all of it.
std::string surprising_crop(const std::string& name, int width, int height);

// Area averaging of a part of an image onto another size, in linear light, for an image that
// arrives a line at a time (rows in any order, or columns, or every few pixels of a row), so
// that only the result is held, never the image. Each output pixel is the mean of the part
// of the image it covers; the rows and columns outside the part are passed over.
class AreaScaler {
 public:
  AreaScaler(int source_width, int source_height, const Region& part, int width, int height);

  // Row y, source_width pixels left to right.
  void add_row(int y, const Linear* row);
  // count pixels of row y at x0, x0 + step, ... (an interlaced PNG's passes).
  void add_row_part(int y, int x0, int step, const Linear* pixels, int count);
  // Column x, source_height pixels top to bottom.
  void add_column(int x, const Linear* column);
  // Whether row y or column x reaches the result at all.
  bool uses_row(int y) const;
  bool uses_column(int x) const;

  const LinearImage& result() const { return out_; }
  LinearImage take() { return std::move(out_); }

 private:
  // For each output sample, the first input sample it covers and by how much each.
  struct Tap {
    int first = 0;
    std::vector<float> weights;
  };
  // For each input sample, the outputs it reaches and by how much, in the order in which a
  // whole-image average adds them, so that the sums come out the same to the last bit.
  struct Spread {
    std::vector<std::size_t> start;  // input i's entries are [start[i], start[i + 1])
    std::vector<int> output;
    std::vector<float> weight;
  };
  static std::vector<Tap> box_taps(double start, double length, int outputs);
  static Spread spread_of(const std::vector<Tap>& taps, int inputs);
  void gather(const std::vector<Tap>& taps, const Linear* line, int length);
  void add_line_along(const Spread& spread, int position, bool row);

  int source_width_, source_height_;
  std::vector<Tap> across_, down_;
  Spread spread_across_, spread_down_;
  std::vector<Linear> line_;  // one row or column of the result being made
  LinearImage out_;
};

// The image scaled onto the 640 x 350 screen by area averaging in linear light, as planned.
LinearImage fit_to_screen(const RgbImage& image, Fit fit);

// Places what an AreaScaler made of a plan onto a black screen.
LinearImage place_on_screen(const ScreenPlan& plan, LinearImage part);

// Area averaging of a linear image to another size.
LinearImage resample(const LinearImage& image, int width, int height);

}  // namespace scrtool

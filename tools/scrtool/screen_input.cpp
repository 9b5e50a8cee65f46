#include "tools/scrtool/screen_input.h"

#include <algorithm>

#include "tools/scrtool/indexed_picture.h"
#include "tools/scrtool/png_file.h"

namespace scrtool {
namespace {

// A JPEG is decoded shrunk only while it keeps this many times the pixels that the screen
// averages it down to, each way. The shrink averages in gamma rather than linear light; with
// this margin that changes nothing one sees, and pictures up to some five thousand pixels
// across decode as they always have.
constexpr double shrink_margin = 4;

// Where a stored row lies in the image as it is seen: a row or a column, maybe reversed.
struct SeenLine {
  bool row = true;
  int position = 0;
  bool reversed = false;
};

SeenLine seen_line(int orientation, int width, int height, int y) {
  const Point first = seen_position(orientation, width, height, 0, y);
  const Point last = seen_position(orientation, width, height, width - 1, y);
  if (seen_sideways(orientation)) return {false, first.x, first.y > last.y};
  return {true, first.y, first.x > last.x};
}

// Averages the image onto the screen as it comes, and keeps the pixels of an image the size
// of the screen, which may be a picture to take exactly.
class ScreenSink : public ImageSink {
 public:
  ScreenSink(Fit fit, ScreenInput& input) : fit_(fit), input_(input) {}

  int shrink_for(const ImageHeader& header) override {
    const bool sideways = seen_sideways(header.orientation);
    const ScreenPlan plan = plan_screen(sideways ? header.height : header.width,
                                        sideways ? header.width : header.height, fit_);
    for (const int shrink : {8, 4, 2}) {
      if (plan.part.width / shrink >= shrink_margin * plan.width &&
          plan.part.height / shrink >= shrink_margin * plan.height) {
        return shrink;
      }
    }
    return 1;
  }

  std::string begin(const ImageHeader& header, int width, int height) override {
    const bool sideways = seen_sideways(header.orientation);
    input_.width = sideways ? header.height : header.width;
    input_.height = sideways ? header.width : header.height;
    orientation_ = header.orientation;
    width_ = width;
    height_ = height;
    const int seen_width = sideways ? height : width, seen_height = sideways ? width : height;
    plan_ = plan_screen(seen_width, seen_height, fit_);
    scaler_.emplace(seen_width, seen_height, plan_.part, plan_.width, plan_.height);
    line_.resize(static_cast<std::size_t>(std::max(width, height)));
    keep_ = header.is_png && seen_width == screen_width && seen_height == screen_height;
    if (keep_) {
      colours_.resize(static_cast<std::size_t>(screen_width) * screen_height);
      if (!header.palette.empty()) indices_.resize(colours_.size());
    }
    return "";
  }

  void add(const PixelRun& run) override {
    if (keep_) keep_pixels(run);
    if (run.step != 1 || run.count != width_) {
      // A pass of an interlaced PNG, which is never turned.
      if (!scaler_->uses_row(run.y)) return;
      to_linear(run);
      scaler_->add_row_part(run.y, run.x0, run.step, line_.data(), run.count);
      return;
    }
    const SeenLine line = seen_line(orientation_, width_, height_, run.y);
    if (line.row ? !scaler_->uses_row(line.position) : !scaler_->uses_column(line.position)) {
      return;
    }
    to_linear(run);
    if (line.reversed) std::reverse(line_.begin(), line_.begin() + run.count);
    if (line.row) {
      scaler_->add_row(line.position, line_.data());
    } else {
      scaler_->add_column(line.position, line_.data());
    }
  }

  void end(const ImageHeader& header) override {
    input_.screen = place_on_screen(plan_, scaler_->take());
    input_.own_palette = own_palette(header);
    if (keep_) input_.exact = exact_picture(header, colours_, indices_, opaque_);
  }

 private:
  // The run in linear light into line_, a colour seen through laid over black.
  void to_linear(const PixelRun& run) {
    const std::array<float, 256>& decode = srgb_decode_table();
    const std::uint8_t* p = run.samples;
    for (int i = 0; i < run.count; ++i, p += run.channels) {
      Linear c{decode[p[0]], decode[p[1]], decode[p[2]]};
      if (run.channels == 4 && p[3] < 255) {
        const float opacity = static_cast<float>(p[3]) / 255;
        c = {c.r * opacity, c.g * opacity, c.b * opacity};
      }
      line_[static_cast<std::size_t>(i)] = c;
    }
  }

  void keep_pixels(const PixelRun& run) {
    const std::uint8_t* p = run.samples;
    for (int i = 0; i < run.count; ++i, p += run.channels) {
      const std::size_t at = static_cast<std::size_t>(run.y) * screen_width +
                             static_cast<std::size_t>(run.x0) +
                             static_cast<std::size_t>(i) * static_cast<std::size_t>(run.step);
      colours_[at] =
          static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
      if (run.channels == 4 && p[3] < 255) opaque_ = false;
      if (run.indices != nullptr && !indices_.empty()) indices_[at] = run.indices[i];
    }
  }

  Fit fit_;
  ScreenInput& input_;
  int orientation_ = 1, width_ = 0, height_ = 0;  // as decoded, before turning
  ScreenPlan plan_;
  std::optional<AreaScaler> scaler_;
  std::vector<Linear> line_;
  bool keep_ = false, opaque_ = true;
  std::vector<std::uint32_t> colours_;
  std::vector<std::uint8_t> indices_;
};

}  // namespace

std::string decode_screen(ByteSource& source, Fit fit, ScreenInput& input) {
  ScreenSink sink(fit, input);
  return decode_image(source, sink);
}

std::string read_screen(const std::filesystem::path& path, Fit fit, ScreenInput& input) {
  InputFile file;
  if (std::string error = open_input(path, file); !error.empty()) return error;
  ByteSource source(file.fd.get(), shown_name(path));
  return decode_screen(source, fit, input);
}

}  // namespace scrtool

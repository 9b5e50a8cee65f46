// Converts each image with scrtool from-png (with no options and with each option, and with a
// baseline scrtool if one is given) and with its peers at the same constraint (ImageMagick in
// linear light: its own 16 colours snapped to the 64 display colours, then a Floyd-Steinberg
// remap; pngquant's 16 colours snapped and remapped the same way), and prints for each
// result: the error seen from a little way off (both averaged over 3 x 3 pixels in linear
// light, then the mean CIEDE2000), the spatial CIELAB error at two viewing distances, the
// SSIM of lightness from afar, and the wall time (for scrtool with no options and for
// ImageMagick, whose times are compared, the best of three runs). Each image must be 4:3
// already, so that every converter fills the screen with all of it; the reference is its
// area average onto the 640 x 350 screen in linear light. Writes each result at 4:3 into
// SHEETS/NAME/ for the contact sheets.
// usage: scrtool_quality SCRTOOL WORKDIR SHEETS IMAGE...   (BASELINE_SCRTOOL=path optional)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/perceptual.h"
#include "tools/scrtool/colour.h"
#include "tools/scrtool/picture_file.h"
#include "tools/scrtool/png_file.h"
#include "tools/scrtool/quality.h"
#include "tools/scrtool/quantize.h"
#include "tools/scrtool/resample.h"
#include "tools/scrtool/screen_input.h"

namespace {

using namespace scrtool;
namespace fs = std::filesystem;

double timed(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void write_png(const fs::path& path, const RgbImage& image) {
  std::string error;
  const std::string bytes = png_bytes(image, error);
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot encode %s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
  write_bytes(path, bytes);
}

RgbImage srgb_of(const LinearImage& image) {
  RgbImage out{image.width, image.height, {}};
  for (const Linear& c : image.pixels) {
    out.rgb.insert(out.rgb.end(), {linear_to_srgb(c.r), linear_to_srgb(c.g), linear_to_srgb(c.b)});
  }
  return out;
}

ReadImage read_or_exit(const fs::path& path) {
  ReadImage read = read_image(path);
  if (!read.error.empty()) {
    std::fprintf(stderr, "%s\n", read.error.c_str());
    std::exit(1);
  }
  return read;
}

int nearest_display_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Peers' results hold few colours: each is looked up once.
  static std::map<std::uint32_t, int> known;
  const std::uint32_t key = static_cast<std::uint32_t>(r) << 16 | g << 8 | b;
  if (const auto it = known.find(key); it != known.end()) return it->second;
  const Lab lab = srgb_to_lab(r, g, b);
  int best = 0;
  for (int c = 1; c < 64; ++c) {
    if (ciede2000(lab, display_colours().lab[c]) < ciede2000(lab, display_colours().lab[best]))
      best = c;
  }
  return known[key] = best;
}

// A peer's result as the display shows it: each pixel the display colour it stands for, and
// how many colours it takes (more than 16 would be no fair comparison).
LinearImage shown_by_display(const RgbImage& image, int& colours) {
  LinearImage out{image.width, image.height, {}};
  std::vector<bool> used(64);
  for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
    const int c = nearest_display_colour(image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]);
    used[c] = true;
    out.pixels.push_back(display_colours().linear[c]);
  }
  colours = static_cast<int>(std::count(used.begin(), used.end(), true));
  return out;
}

// The palette image that ImageMagick remaps to, in linear light as the remap works: each
// colour of a PNG snapped to its nearest display colour by CIEDE2000.
double write_snapped_palette(const fs::path& colours_png, const fs::path& palette_miff) {
  const ReadImage read = read_or_exit(colours_png);
  std::vector<int> snapped;
  for (std::size_t i = 0; i + 2 < read.image.rgb.size(); i += 3) {
    const int c =
        nearest_display_colour(read.image.rgb[i], read.image.rgb[i + 1], read.image.rgb[i + 2]);
    if (std::find(snapped.begin(), snapped.end(), c) == snapped.end()) snapped.push_back(c);
  }
  RgbImage palette{static_cast<int>(snapped.size()), 1, {}};
  for (const int c : snapped) {
    const auto& rgb = display_colours().rgb[c];
    palette.rgb.insert(palette.rgb.end(), rgb.begin(), rgb.end());
  }
  const fs::path png = palette_miff.parent_path() / "snapped.png";
  write_png(png, palette);
  return timed("convert " + quoted(png) + " -colorspace RGB " + quoted(palette_miff));
}

enum class Kind { scrtool, magick, pngquant };

struct Variant {
  std::string name;
  Kind kind;
  std::string binary;  // scrtool's
  std::string args;
};

struct Result {
  double seen = 0, near = 0, far = 0, ssim = 0, time = 0;
  int colours = 0;
};

// The measures, each with its direction: lower is better except for SSIM.
struct Measure {
  const char* title;
  double Result::*field;
  bool higher_better;
};
const Measure measures[] = {
    {"Seen from a little way off (3 x 3 mean in linear light, then mean CIEDE2000; lower is "
     "better)",
     &Result::seen, false},
    {"Spatial CIELAB, near (24 pixels a degree; mean delta E; lower is better)", &Result::near,
     false},
    {"Spatial CIELAB, far (48 pixels a degree; mean delta E; lower is better)", &Result::far,
     false},
    {"SSIM of lightness from afar (higher is better)", &Result::ssim, true},
};

Result convert_with(const Variant& v, const fs::path& image, const fs::path& work,
                    LinearImage& shown) {
  Result r;
  const std::string resize = "convert " + quoted(image) + " -colorspace RGB -resize '640x350!' ";
  const fs::path palette = work / "palette.miff";
  const fs::path out = work / "out.png";
  if (v.kind == Kind::scrtool) {
    const fs::path scr = work / "OUT.SCR";
    r.time =
        timed(v.binary + " from-png " + quoted(image) + " " + quoted(scr) + " --force " + v.args);
    const ReadScr read = read_scr(scr);
    shown = shown_screen(read.picture);
    std::vector<bool> used(64);
    for (const std::uint8_t a : read.picture.attributes) used[read.picture.palette[a]] = true;
    r.colours = static_cast<int>(std::count(used.begin(), used.end(), true));
    return r;
  }
  const fs::path colours = work / "colours.png";
  if (v.kind == Kind::magick) {
    r.time += timed(resize + "-colors 16 -colorspace sRGB -unique-colors " + quoted(colours));
  } else {
    const fs::path small = work / "small.png", quantized = work / "quantized.png";
    r.time += timed(resize + "-colorspace sRGB PNG24:" + quoted(small));
    r.time +=
        timed("pngquant --force --speed 1 --output " + quoted(quantized) + " 16 " + quoted(small));
    r.time += timed("convert " + quoted(quantized) + " -unique-colors PNG24:" + quoted(colours));
  }
  r.time += write_snapped_palette(colours, palette);
  r.time += timed(resize + "-dither FloydSteinberg -remap " + quoted(palette) +
                  " -colorspace sRGB PNG24:" + quoted(out));
  shown = shown_by_display(read_or_exit(out).image, r.colours);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: scrtool_quality SCRTOOL WORKDIR SHEETS IMAGE...\n");
    return 2;
  }
  const std::string scrtool = argv[1];
  const fs::path work = argv[2];
  const fs::path sheets = argv[3];
  std::vector<Variant> variants = {
      {"scrtool", Kind::scrtool, scrtool, ""},
      {"im-linear", Kind::magick, "", ""},
      {"pngquant", Kind::pngquant, "", ""},
      {"--dither=ordered", Kind::scrtool, scrtool, "--dither ordered"},
      {"--dither=none", Kind::scrtool, scrtool, "--dither none"},
      {"--palette=default", Kind::scrtool, scrtool, "--palette default"},
  };
  if (const char* baseline = std::getenv("BASELINE_SCRTOOL")) {
    variants.push_back({"baseline", Kind::scrtool, baseline, ""});
  }
  const std::size_t magick = 1;
  constexpr int timed_runs = 3;

  std::vector<std::string> names;
  std::vector<std::vector<Result>> results;
  for (int i = 4; i < argc; ++i) {
    const fs::path image = argv[i];
    // Read as scrtool reads it, a row at a time, so that no picture is too large to hold.
    ScreenInput original;
    if (const std::string error = read_screen(image, Fit::stretch, original); !error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const LinearImage& reference = original.screen;
    const bench::SeenImage reference_seen = bench::seen_image(reference);
    names.push_back(image.stem().string());
    const fs::path sheet = sheets / names.back();
    fs::create_directories(sheet);
    write_png(sheet / "0-original.png", srgb_of(resample(reference, screen_width, 480)));
    std::vector<Result> row;
    for (std::size_t k = 0; k < variants.size(); ++k) {
      LinearImage shown;
      Result r = convert_with(variants[k], image, work, shown);
      // The two times compared are each the best of a few runs: the machine may be busy.
      if (k == 0 || k == magick) {
        for (int run = 1; run < timed_runs; ++run) {
          r.time = std::min(r.time, convert_with(variants[k], image, work, shown).time);
        }
      }
      r.seen = seen_error(reference, shown);
      const bench::SeenImage seen = bench::seen_image(shown);
      r.near = bench::spatial_lab_error(reference_seen, seen, bench::near_view);
      r.far = bench::spatial_lab_error(reference_seen, seen, bench::far_view);
      r.ssim = bench::lightness_ssim_from_afar(reference_seen, seen, shown.width, shown.height);
      row.push_back(r);
      write_png(sheet / (std::to_string(k + 1) + "-" + variants[k].name + ".png"),
                srgb_of(resample(shown, screen_width, 480)));
    }
    results.push_back(row);
    std::fprintf(stderr, "%s done\n", names.back().c_str());
  }

  auto table = [&](const char* title, auto value, const char* format) {
    std::printf("\n%s\n%-18s", title, "image");
    for (const Variant& v : variants) std::printf(" %17s", v.name.c_str());
    std::printf("\n");
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::printf("%-18s", names[i].substr(0, 18).c_str());
      for (const Result& r : results[i]) std::printf(format, value(r));
      std::printf("\n");
    }
  };
  for (const Measure& m : measures) {
    table(
        m.title, [&](const Result& r) { return r.*m.field; },
        m.higher_better ? " %17.4f" : " %17.3f");
  }
  table(
      "Colours used", [](const Result& r) { return r.colours; }, " %17d");
  table(
      "Wall time (s)", [](const Result& r) { return r.time; }, " %17.3f");

  // Where scrtool with no options is not ahead (within 1 %) of a peer.
  std::printf("\nscrtool with no options behind a peer by more than 1 %%:\n");
  int behind = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t k = 1; k < variants.size(); ++k) {
      for (const Measure& m : measures) {
        const double own = results[i][0].*m.field, peer = results[i][k].*m.field;
        const bool worse = m.higher_better ? own < peer * 0.99 : own > peer * 1.01;
        if (!worse) continue;
        ++behind;
        std::printf("  %-18s %-18s %.4f against %.4f (%s)\n", names[i].c_str(),
                    variants[k].name.c_str(), own, peer, m.title);
      }
    }
  }
  double worst_time = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    worst_time = std::max(worst_time, results[i][0].time / results[i][magick].time);
  }
  std::printf("  %s\nslowest time against im-linear: %.2f (at most 0.5 wanted)\n",
              behind ? "" : "nowhere", worst_time);
  return 0;
}

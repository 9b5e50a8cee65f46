// Converts each image with scrtool from-png (with no options and with each option) and with
// ImageMagick at the same constraint, and prints for each result the error as seen from a
// little way off (both pictures averaged over 3 x 3 pixels in linear light, then the mean
// CIEDE2000), the per-pixel mean CIEDE2000, and the wall time. The original is area-averaged
// in linear light onto the 640 x 350 screen as each result fits it (ImageMagick's
// -resize 640x350! stretches).
// usage: scrtool_quality SCRTOOL WORKDIR IMAGE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/scrtool/colour.h"
#include "tools/scrtool/picture_file.h"
#include "tools/scrtool/png_file.h"
#include "tools/scrtool/quality.h"
#include "tools/scrtool/quantize.h"
#include "tools/scrtool/resample.h"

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

LinearImage linear_of(const RgbImage& image) {
  LinearImage out{image.width, image.height, {}};
  for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
    out.pixels.push_back({srgb_to_linear(image.rgb[i]), srgb_to_linear(image.rgb[i + 1]),
                          srgb_to_linear(image.rgb[i + 2])});
  }
  return out;
}

void write_palette_png(const fs::path& path, const std::vector<int>& colours) {
  RgbImage image{static_cast<int>(colours.size()), 1, {}};
  for (const int c : colours) {
    const auto& rgb = display_colours().rgb[c];
    image.rgb.insert(image.rgb.end(), rgb.begin(), rgb.end());
  }
  std::string error;
  const std::string bytes = png_bytes(image, error);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Each colour of a PNG snapped to its nearest display colour by CIEDE2000.
std::vector<int> snapped_colours(const fs::path& path) {
  const ReadImage read = read_image(path);
  std::vector<int> out;
  for (std::size_t i = 0; i + 2 < read.image.rgb.size(); i += 3) {
    const Lab lab = srgb_to_lab(read.image.rgb[i], read.image.rgb[i + 1], read.image.rgb[i + 2]);
    int best = 0;
    for (int c = 1; c < 64; ++c) {
      if (ciede2000(lab, display_colours().lab[c]) < ciede2000(lab, display_colours().lab[best]))
        best = c;
    }
    if (std::find(out.begin(), out.end(), best) == out.end()) out.push_back(best);
  }
  return out;
}

struct Result {
  double seen = 0, pixel = 0, time = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: scrtool_quality SCRTOOL WORKDIR IMAGE...\n");
    return 2;
  }
  const std::string scrtool = argv[1];
  const fs::path work = argv[2];
  const fs::path ega16 = work / "EGA16.png";
  write_palette_png(ega16, {default_palette.begin(), default_palette.end()});

  struct Variant {
    std::string name;
    std::string scrtool_args;  // for scrtool's variants
    Fit fit;
    int magick = 0;  // 0 scrtool; 1 -remap EGA16; 2 -colors 16 snapped, then -remap
    bool dither = true;
  };
  const std::vector<Variant> variants = {
      {"scrtool", "", Fit::crop},
      {"--dither=none", "--dither none", Fit::crop},
      {"--dither=ordered", "--dither ordered", Fit::crop},
      {"--palette=default", "--palette default", Fit::crop},
      {"--fit=stretch", "--fit stretch", Fit::stretch},
      {"--fit=pad", "--fit pad", Fit::pad},
      {"im-EGA16", "", Fit::stretch, 1, true},
      {"im-EGA16+dither", "", Fit::stretch, 1, false},
      {"im-colors16", "", Fit::stretch, 2, true},
      {"im-colors16+dither", "", Fit::stretch, 2, false},
  };
  std::vector<std::string> names;
  std::vector<std::vector<Result>> results;
  for (int i = 3; i < argc; ++i) {
    const fs::path image = argv[i];
    const ReadImage original = read_image(image);
    if (!original.error.empty()) {
      std::fprintf(stderr, "%s\n", original.error.c_str());
      return 1;
    }
    names.push_back(image.stem().string());
    std::vector<Result> row;
    for (const Variant& v : variants) {
      const LinearImage reference = fit_to_screen(original.image, v.fit);
      Result r;
      LinearImage shown;
      if (v.magick == 0) {
        const fs::path scr = work / "OUT.SCR";
        r.time = timed(scrtool + " from-png " + quoted(image) + " " + quoted(scr) + " --force " +
                       v.scrtool_args);
        shown = shown_screen(read_scr(scr).picture);
      } else {
        const std::string resize = "convert " + quoted(image) + " -resize '640x350!' ";
        const std::string dither = v.dither ? "" : "+dither ";
        fs::path palette = ega16;
        if (v.magick == 2) {
          const fs::path own = work / "own16.png";
          palette = work / "snapped16.png";
          r.time += timed(resize + "-colors 16 -unique-colors " + quoted(own));
          write_palette_png(palette, snapped_colours(own));
        }
        const fs::path out = work / "magick.png";
        r.time += timed(resize + dither + "-remap " + quoted(palette) + " " + quoted(out));
        shown = linear_of(read_image(out).image);
      }
      r.seen = seen_error(reference, shown);
      r.pixel = mean_ciede2000(reference, shown);
      row.push_back(r);
    }
    results.push_back(row);
    std::fprintf(stderr, "%s done\n", names.back().c_str());
  }

  auto table = [&](const char* title, double Result::*field, const char* format) {
    std::printf("\n%s\n%-16s", title, "image");
    for (const Variant& v : variants) std::printf(" %18s", v.name.c_str());
    std::printf("\n");
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::printf("%-16s", names[i].substr(0, 16).c_str());
      for (const Result& r : results[i]) std::printf(format, r.*field);
      std::printf("\n");
    }
  };
  table("Error seen from a little way off (3 x 3 mean in linear light, then mean CIEDE2000)",
        &Result::seen, " %18.2f");
  table("Per-pixel error (mean CIEDE2000)", &Result::pixel, " %18.2f");
  table("Wall time (s)", &Result::time, " %18.3f");
  std::printf("\nscrtool with no options against ImageMagick\n%-16s %14s %14s %14s\n", "image",
              "seen error", "best IM seen", "time / im-EGA16");
  bool all_below = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    double best_im = 1e9;
    for (std::size_t v = 0; v < variants.size(); ++v) {
      if (variants[v].magick) best_im = std::min(best_im, results[i][v].seen);
    }
    all_below = all_below && results[i][0].seen < best_im;
    std::printf("%-16s %14.2f %14.2f %14.2f\n", names[i].substr(0, 16).c_str(), results[i][0].seen,
                best_im, results[i][0].time / results[i][6].time);
  }
  std::printf("scrtool's seen error below every ImageMagick variant on every image: %s\n",
              all_below ? "yes" : "NO");
  return 0;
}

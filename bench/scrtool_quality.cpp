// Converts each image with scrtool from-png and with ImageMagick's usual EGA recipes, and
// prints the mean CIEDE2000 error of each result against the original shown on the 640 x 350
// screen (area-averaged in linear light), with the wall time of each conversion.
// usage: scrtool_quality SCRTOOL WORKDIR IMAGE.png...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/scrtool/colour.h"
#include "tools/scrtool/picture_file.h"
#include "tools/scrtool/png_file.h"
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

double mean_error(const LinearImage& reference, const RgbImage& shown) {
  double total = 0;
  for (std::size_t i = 0; i < reference.pixels.size(); ++i) {
    const Linear& c = reference.pixels[i];
    const Lab wanted = srgb_to_lab(linear_to_srgb(c.r), linear_to_srgb(c.g), linear_to_srgb(c.b));
    const std::uint8_t* p = &shown.rgb[i * 3];
    total += ciede2000(wanted, srgb_to_lab(p[0], p[1], p[2]));
  }
  return total / static_cast<double>(reference.pixels.size());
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: scrtool_quality SCRTOOL WORKDIR IMAGE.png...\n");
    return 2;
  }
  const std::string scrtool = argv[1];
  const fs::path work = argv[2];
  const fs::path ega16 = work / "EGA16.png", ega64 = work / "EGA64.png";
  write_palette_png(ega16, {default_palette.begin(), default_palette.end()});
  std::vector<int> all(64);
  for (int c = 0; c < 64; ++c) all[c] = c;
  write_palette_png(ega64, all);

  struct Variant {
    const char* name;
    std::string args;
  };
  const std::vector<Variant> variants = {
      {"im-remap16", "-remap " + ega16.string()},
      {"im-remap16-nodither", "+dither -remap " + ega16.string()},
      {"im-remap64-colors16", "-remap " + ega64.string() + " -colors 16"},
      {"im-remap64-colors16-nodither", "+dither -remap " + ega64.string() + " -colors 16"},
  };
  std::printf("mean CIEDE2000 against the original area-averaged / resized by ImageMagick; wall time\n");
  std::printf("%-22s %20s", "image", "scrtool");
  for (const Variant& v : variants) std::printf(" %28s", v.name);
  std::printf("\n");
  for (int i = 3; i < argc; ++i) {
    const fs::path image = argv[i];
    const ReadPng original = read_png(image);
    if (!original.error.empty()) {
      std::fprintf(stderr, "%s\n", original.error.c_str());
      return 1;
    }
    const LinearImage reference = fit_to_screen(original.image, Fit::stretch);
    // ImageMagick's own resize as a second reference, so the figures do not lean on ours.
    const fs::path resized = work / "resized.png";
    timed("convert '" + image.string() + "' -resize 640x350! '" + resized.string() + "'");
    const LinearImage im_reference = fit_to_screen(read_png(resized).image, Fit::stretch);
    const fs::path scr = work / "out.scr";
    const double scr_time =
        timed(scrtool + " from-png '" + image.string() + "' '" + scr.string() + "' --force");
    const ReadScr converted = read_scr(scr);
    std::printf("%-22s %6.2f/%-5.2f %5.2fs", image.stem().string().substr(0, 22).c_str(),
                mean_ciede2000(reference, converted.picture),
                mean_ciede2000(im_reference, converted.picture), scr_time);
    for (const Variant& v : variants) {
      const fs::path out = work / (std::string(v.name) + ".png");
      const double t = timed("convert '" + image.string() + "' -resize 640x350! " + v.args + " '" +
                             out.string() + "'");
      const ReadPng shown = read_png(out);
      std::printf(" %14.2f/%-5.2f %5.2fs", mean_error(reference, shown.image),
                  mean_error(im_reference, shown.image), t);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}

// scrtool: brings pictures into the editor's .scr format, takes them out as PNG, and tells
// what a .scr file holds.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "tools/scrtool/colour.h"
#include "tools/scrtool/output_file.h"
#include "tools/scrtool/picture_file.h"
#include "tools/scrtool/png_file.h"
#include "tools/scrtool/quality.h"
#include "tools/scrtool/quantize.h"
#include "tools/scrtool/resample.h"
#include "tools/scrtool/screen_input.h"

namespace {

using namespace scrtool;
namespace fs = std::filesystem;

constexpr int file_status = 1;
constexpr int usage_status = 2;

int fail(const std::string& line, int status = file_status) {
  std::fprintf(stderr, "scrtool: %s\n", line.c_str());
  return status;
}

// The picture as a PNG: its own pixels and palette (indexed), or as the editor shows it.
std::string picture_png(const ScrPicture& picture, const std::string& aspect, bool indexed,
                        std::string& error) {
  if (indexed) return indexed_png_bytes(picture, error);
  RgbImage image;
  if (aspect == "square") {
    image = {screen_width, screen_height, {}};
    for (const std::uint8_t a : picture.attributes) {
      const auto& rgb = display_colours().rgb[picture.palette[a]];
      image.rgb.insert(image.rgb.end(), rgb.begin(), rgb.end());
    }
  } else {
    const LinearImage tall = resample(shown_screen(picture), screen_width, 480);
    image = {tall.width, tall.height, {}};
    for (const Linear& c : tall.pixels) {
      image.rgb.insert(image.rgb.end(),
                       {linear_to_srgb(c.r), linear_to_srgb(c.g), linear_to_srgb(c.b)});
    }
  }
  return png_bytes(image, error);
}

int to_png(const std::string& in, const std::string& out, const std::string& aspect, bool indexed,
           bool force) {
  if (indexed && aspect != "square") {
    return fail(
        "--indexed writes the picture's own 640 x 350 pixels; it cannot be given with "
        "--aspect " +
            aspect,
        usage_status);
  }
  if (std::string problem = output_problem(out, force, {in}); !problem.empty()) {
    return fail(problem);
  }
  const ReadScr read = read_scr(in);
  if (!read.error.empty()) return fail(read.error);
  std::string error;
  const std::string bytes = picture_png(read.picture, aspect, indexed, error);
  if (bytes.empty()) return fail("cannot encode " + out + ": " + error);
  if (std::string problem = write_file_safely(out, bytes, force, {in}); !problem.empty())
    return fail(problem);
  return 0;
}

// The picture made of an image: as it is when it is a picture of display colours already; else
// in its own palette undithered when it brings one; else in the palette given or the best.
ScrPicture picture_of(const ScreenInput& read, bool choose, Palette palette, Dither dither) {
  if (choose && read.exact) return *read.exact;
  if (choose && read.own_palette) {
    return map_to_palette(read.screen, *read.own_palette, Dither::none);
  }
  if (choose) palette = best_palette(read.screen, dither);
  return map_to_palette(read.screen, palette, dither);
}

int from_png(const std::string& in, const std::string& out, const std::string& dither_name,
             const std::string& palette_name, const std::string& fit_name, bool fit_given,
             bool force) {
  if (std::string problem = unloadable_name(out); !problem.empty()) {
    return fail(problem, usage_status);
  }
  const bool choose = palette_name == "best";
  const bool palette_from_file = !choose && palette_name != "default";
  std::vector<fs::path> inputs = {in};
  if (palette_from_file) inputs.push_back(palette_name);
  if (std::string problem = output_problem(out, force, inputs); !problem.empty()) {
    return fail(problem);
  }
  Palette palette = default_palette;
  if (palette_from_file) {
    const ReadScr from = read_scr(palette_name);
    if (!from.error.empty()) return fail(from.error);
    palette = from.picture.palette;
  }
  const Fit fit = fit_name == "stretch" ? Fit::stretch : fit_name == "pad" ? Fit::pad : Fit::crop;
  ScreenInput read;
  if (std::string error = read_screen(in, fit, read); !error.empty()) return fail(error);
  if (!fit_given) {
    if (std::string crop = surprising_crop(in, read.width, read.height); !crop.empty()) {
      std::fprintf(stderr, "scrtool: note: %s\n", crop.c_str());
    }
  }
  const Dither dither = dither_name == "none"      ? Dither::none
                        : dither_name == "ordered" ? Dither::ordered
                                                   : Dither::floyd_steinberg;
  const ScrPicture picture = picture_of(read, choose, palette, dither);
  if (std::string problem = write_file_safely(out, scr_bytes(picture), force, inputs);
      !problem.empty()) {
    return fail(problem);
  }
  return 0;
}

int info(const std::string& in) {
  const ReadScr read = read_scr(in);
  if (!read.error.empty()) return fail(read.error);
  std::printf("%s: ", in.c_str());
  if (read.file_size == complete_size) {
    std::printf("complete (%zu bytes)\n", complete_size);
  } else if (read.file_size < complete_size) {
    std::printf("short by %ju bytes (%ju of %zu; the rest reads as zeros)\n",
                static_cast<std::uintmax_t>(complete_size - read.file_size), read.file_size,
                complete_size);
  } else {
    std::printf("longer by %ju bytes (%ju; the editor ignores the rest)\n",
                static_cast<std::uintmax_t>(read.file_size - complete_size), read.file_size);
  }
  std::array<long, 16> counts{};
  for (const std::uint8_t a : read.picture.attributes) ++counts[a];
  std::printf("attribute  colour  RGB      pixels\n");
  for (int a = 0; a < 16; ++a) {
    const int colour = read.picture.palette[a];
    const auto& rgb = display_colours().rgb[colour];
    std::printf("%9d  %6d  #%02X%02X%02X  %6ld\n", a, colour, rgb[0], rgb[1], rgb[2], counts[a]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Converts pictures to and from the editor's .scr format and tells what a .scr holds."};
  app.name("scrtool");
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("scrtool ") + FOURPLANE_VERSION);

  std::string in, out, aspect = "square", dither = "floyd-steinberg", palette = "best",
                       fit = "crop";
  bool force = false, indexed = false;

  CLI::App* to = app.add_subcommand("to-png", "the picture as the editor shows it, as a PNG");
  to->add_option("IN.SCR", in, "picture file")->required();
  to->add_option("OUT.PNG", out, "PNG to write")->required();
  to->add_option("--aspect", aspect, "square: 640 x 350; 4:3: 640 x 480 as a monitor showed it")
      ->check(CLI::IsMember({"square", "4:3"}))
      ->capture_default_str();
  to->add_flag("--indexed", indexed,
               "a 4-bit palette PNG of the picture's own pixels: its palette the 16 registers' "
               "colours in order, each pixel its attribute (from-png takes it back exactly)");
  to->add_flag("--force", force,
               "replace OUT.PNG if it is an ordinary file, keeping its owner and permissions");

  CLI::App* from = app.add_subcommand(
      "from-png", "a PNG or JPEG as a complete .scr picture (the file's content tells which)");
  from->add_option("IN", in, "PNG or JPEG to read")->required();
  from->add_option("OUT.SCR", out,
                   "picture file to write: a name the editor can load (up to 8 characters, "
                   "then .scr)")
      ->required();
  from->add_option("--dither", dither,
                   "floyd-steinberg: error diffusion in linear light, which looks best from a "
                   "viewing distance; ordered: an 8 x 8 Bayer pattern; none: each pixel's "
                   "nearest colour (flat posterised areas)")
      ->check(CLI::IsMember({"none", "floyd-steinberg", "ordered"}))
      ->capture_default_str();
  from->add_option("--palette", palette,
                   "best: the 16 of the 64 colours that show the image best with the chosen "
                   "dithering (an indexed PNG of at most 16 display colours keeps its own "
                   "palette and order, undithered, and at 640 x 350 every pixel as it is: "
                   "to-png --indexed comes back byte for byte); default: the display's own; "
                   "or a .scr file whose palette to use")
      ->capture_default_str();
  CLI::Option* fit_option =
      from->add_option("--fit", fit,
                       "how a picture not of 4:3 shape fills the screen: crop cuts the long "
                       "side's ends (told when more than a little is cut), pad adds black bars, "
                       "stretch distorts it to fill (a 640 x 350 image, as to-png writes, is "
                       "taken pixel for pixel)")
          ->check(CLI::IsMember({"stretch", "crop", "pad"}))
          ->capture_default_str();
  from->add_flag("--force", force,
                 "replace OUT.SCR if it is an ordinary file, keeping its owner and permissions");

  CLI::App* inspect = app.add_subcommand("info", "what a .scr file holds");
  inspect->add_option("IN.SCR", in, "picture file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "scrtool: %s (see scrtool --help)\n", e.what());
    return usage_status;
  }
  if (*to) return to_png(in, out, aspect, indexed, force);
  if (*from) return from_png(in, out, dither, palette, fit, fit_option->count() > 0, force);
  return info(in);
}

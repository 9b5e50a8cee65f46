// scrtool: brings pictures into the editor's .scr format, takes them out as PNG, and tells
// what a .scr file holds.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/message_quote.h"

#include "tools/scrtool/colour.h"
#include "tools/scrtool/input_file.h"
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

// To many tools "-" is standard output; scrtool writes only files, so "-" is refused rather
// than made into a file of that name that nobody meant. A picture's name must be one the
// editor can load, which "./-" is not, so only a PNG is told how to name such a file.
std::string standard_output_problem(const std::string& out, bool png = true) {
  if (out != "-") return "";
  return std::string("cannot write -: scrtool writes files, not standard output") +
         (png ? "; a file named - is given as ./-" : "");
}

constexpr int four_three_height = platform::four_three_height;

// The picture as a monitor showed it, area-averaged in linear light onto width x height.
RgbImage shown_at_four_three(const ScrPicture& picture, int width, int height) {
  const LinearImage shown = resample(shown_screen(picture), width, height);
  RgbImage image{shown.width, shown.height, {}};
  image.rgb.reserve(shown.pixels.size() * 3);
  for (const Linear& c : shown.pixels) {
    image.rgb.insert(image.rgb.end(),
                     {linear_to_srgb(c.r), linear_to_srgb(c.g), linear_to_srgb(c.b)});
  }
  return image;
}

int write_png(const RgbImage& image, const std::string& out, bool force, const std::string& in) {
  std::string error;
  const std::string bytes = png_bytes(image, error);
  if (bytes.empty()) return fail("cannot encode " + shown_name(out) + ": " + error);
  if (std::string problem = write_file_safely(out, bytes, force, {in}); !problem.empty())
    return fail(problem);
  return 0;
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
    image = shown_at_four_three(picture, screen_width, four_three_height);
  }
  return png_bytes(image, error);
}

// The start of what is said of a file cut short of a whole picture.
std::string short_of_a_picture(const std::string& in, std::uintmax_t size) {
  return shown_name(in) + " is " + std::to_string(size) + " bytes, short of a complete picture's " +
         std::to_string(complete_size);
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
  if (std::string problem = standard_output_problem(out); !problem.empty()) {
    return fail(problem, usage_status);
  }
  if (std::string problem = output_problem(out, force, {in}); !problem.empty()) {
    return fail(problem);
  }
  const ReadScr read = read_scr(in);
  if (!read.error.empty()) return fail(read.error);
  // Converted as the editor loads it, but a file still being copied, say, would pass for a
  // picture with a black end.
  if (read.file_size < complete_size) {
    std::fprintf(stderr, "scrtool: note: %s; the rest reads as zeros, as the editor loads it\n",
                 short_of_a_picture(in, read.file_size).c_str());
  }
  std::string error;
  const std::string bytes = picture_png(read.picture, aspect, indexed, error);
  if (bytes.empty()) return fail("cannot encode " + shown_name(out) + ": " + error);
  if (std::string problem = write_file_safely(out, bytes, force, {in}); !problem.empty())
    return fail(problem);
  return 0;
}
// The largest 4:3 size within bound x bound, and no larger than the picture's own 640 x 480
// at 4:3: a file manager scales up a smaller thumbnail itself, and more pixels would add
// nothing.
std::pair<int, int> thumbnail_size(int bound) {
  const int width = std::min(bound, screen_width);
  return {width, (width * 3 + 2) / 4};
}

// A file manager caches the thumbnail it gets, so a file that is not a whole picture gets
// none: one cut short (still being copied, say) would show a picture that is not there, and
// one far larger than a picture is not read at all. Up to this size trailing bytes (a
// transfer's padding) are ignored, as the editor ignores them.
constexpr std::uintmax_t largest_thumbnail_input = std::uintmax_t{1} << 20;

std::string thumbnail_input_problem(const std::string& in, std::uintmax_t size) {
  if (size < complete_size) {
    return short_of_a_picture(in, size) + "; no thumbnail is made";
  }
  if (size > largest_thumbnail_input) {
    return shown_name(in) + " is " + std::to_string(size) + " bytes, far more than a picture's " +
           std::to_string(complete_size) + "; no thumbnail is made";
  }
  return "";
}

int thumbnail(const std::string& in, const std::string& out, int bound, bool force) {
  if (std::string problem = standard_output_problem(out); !problem.empty()) {
    return fail(problem, usage_status);
  }
  if (std::string problem = output_problem(out, force, {in}); !problem.empty()) {
    return fail(problem);
  }
  // Only an ordinary file has a size worth checking before it is read; read_scr refuses the
  // rest without waiting on them.
  std::error_code no_size;
  if (const std::uintmax_t size = fs::file_size(in, no_size);
      !no_size && size > largest_thumbnail_input) {
    return fail(thumbnail_input_problem(in, size));
  }
  const ReadScr read = read_scr(in);
  if (!read.error.empty()) return fail(read.error);
  if (std::string problem = thumbnail_input_problem(in, read.file_size); !problem.empty()) {
    return fail(problem);
  }
  const auto [width, height] = thumbnail_size(bound);
  return write_png(shown_at_four_three(read.picture, width, height), out, force, in);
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

// Where a picture asked for as out goes: out, or the file the editor would load instead of
// it (out.scr beside OUT.SCR would be a picture nobody can open), which only --force replaces.
// Returns the path, or "" with problem set.
fs::path picture_output(const std::string& out, bool force, std::string& problem) {
  const std::optional<fs::path> loaded = loaded_instead(out);
  if (!loaded) return out;
  if (!force) {
    problem = "cannot write " + shown_name(out) + ": the editor would load " + shown_name(*loaded) +
              " for that name (it matches names whatever their case), never " + shown_name(out) +
              "; use --force to replace " + shown_name(*loaded);
    return {};
  }
  return *loaded;
}

int from_png(const std::string& in, const std::string& out_asked, const std::string& dither_name,
             const std::string& palette_name, const std::string& fit_name, bool fit_given,
             bool force) {
  if (std::string problem = standard_output_problem(out_asked, false); !problem.empty()) {
    return fail(problem, usage_status);
  }
  if (std::string problem = unloadable_name(out_asked); !problem.empty()) {
    return fail(problem, usage_status);
  }
  std::string twin_problem;
  const std::string out = picture_output(out_asked, force, twin_problem).string();
  if (out.empty()) return fail(twin_problem);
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
    // Registers past the file's end would read as zeros: a picture turned black, not a palette.
    if (from.file_size < platform::picture_file::palette_bytes) {
      return fail("cannot take the palette of " + shown_name(palette_name) + ": it holds " +
                  std::to_string(from.file_size) + " bytes, fewer than the " +
                  std::to_string(platform::picture_file::palette_bytes) +
                  " palette bytes a picture begins with");
    }
    palette = from.picture.palette;
  }
  const Fit fit = fit_name == "stretch" ? Fit::stretch : fit_name == "pad" ? Fit::pad : Fit::crop;
  ScreenInput read;
  if (std::string error = read_screen(in, fit, read); !error.empty()) return fail(error);
  if (!fit_given) {
    if (std::string crop = surprising_crop(shown_name(in), read.width, read.height);
        !crop.empty()) {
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
  if (out != out_asked) {
    std::fprintf(stderr, "scrtool: note: wrote %s, the file the editor loads for %s\n",
                 shown_name(out).c_str(), shown_name(out_asked).c_str());
  }
  return 0;
}

int info(const std::string& in) {
  const ReadScr read = read_scr(in);
  if (!read.error.empty()) return fail(read.error);
  std::printf("%s: ", shown_name(in).c_str());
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

// CLI11's line for a command line it could not take, with each piece of that command line
// it repeats (an argument, or an option's name or value of --name=value) quoted as scrtool
// quotes names, so that none can drive the terminal or flood it; the wording stays CLI11's.
// A line past one screen is cut, and CLI11 lists what it did not expect from the last
// argument back: of many thousand arguments (a glob where one name was meant) only those at
// either end are looked for, so the answer still comes at once.
std::string parse_error_line(std::string line, int argc, char** argv) {
  constexpr std::size_t most_pieces = 64;
  constexpr std::size_t longest_line = 400;
  std::vector<std::string_view> pieces;
  const auto take = [&](std::string_view piece) {
    if (!piece.empty() && platform::message_quote(piece) != piece) pieces.push_back(piece);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    take(arg);
    if (const std::size_t equals = arg.find('='); arg.starts_with('-') && equals != arg.npos) {
      take(arg.substr(0, equals));
      take(arg.substr(equals + 1));
    }
  }
  if (pieces.size() > most_pieces) {
    pieces.erase(pieces.begin() + most_pieces / 2, pieces.end() - most_pieces / 2);
  }
  // The longest first: a piece inside a longer one is then quoted with it.
  std::sort(pieces.begin(), pieces.end(),
            [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  for (const std::string_view piece : pieces) {
    const std::string quoted = platform::message_quote(piece);
    for (std::size_t at = line.find(piece); at != line.npos;
         at = line.find(piece, at + quoted.size())) {
      line.replace(at, piece.size(), quoted);
    }
  }
  if (line.size() > longest_line) {
    std::size_t cut = longest_line;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
    line += "...";
  }
  // Whatever piece CLI11 repeats in a form of its own is still shown escaped.
  return platform::message_escape(line);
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
                   "then .scr); a file of that name in another case, which the editor would "
                   "load instead, is replaced only with --force")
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
                   "palette and order, undithered; at 640 x 350 any PNG of at most 16 display "
                   "colours keeps every pixel's colour, so to-png comes back pixel for pixel "
                   "and to-png --indexed byte for byte); default: the display's own; "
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
                 "replace OUT.SCR if it is an ordinary file, keeping its owner and permissions "
                 "(where its name stands in another case, OUT.SCR as it stands: the file the "
                 "editor loads)");

  CLI::App* inspect = app.add_subcommand("info", "what a .scr file holds");
  inspect->add_option("IN.SCR", in, "picture file")->required();

  int size = 256;
  CLI::App* thumb = app.add_subcommand(
      "thumbnail",
      "a small PNG of the picture as a monitor showed it (4:3), for file managers; a file "
      "shorter than a complete picture, or over 1 MiB, gets none");
  thumb->add_option("IN.SCR", in, "picture file")->required();
  thumb->add_option("OUT.PNG", out, "PNG to write")->required();
  thumb
      ->add_option("--size", size,
                   "the PNG fits within SIZE x SIZE at 4:3, area-averaged, and is at most "
                   "640 x 480")
      ->check(CLI::Range(4, std::numeric_limits<int>::max()))
      ->capture_default_str();
  thumb->add_flag("--force", force,
                  "replace OUT.PNG if it is an ordinary file, keeping its owner and permissions");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "scrtool: %s (see scrtool --help)\n",
                 parse_error_line(e.what(), argc, argv).c_str());
    return usage_status;
  }
  if (*to) return to_png(in, out, aspect, indexed, force);
  if (*from) return from_png(in, out, dither, palette, fit, fit_option->count() > 0, force);
  if (*thumb) return thumbnail(in, out, size, force);
  return info(in);
}

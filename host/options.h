#pragma once
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace host {

enum class Aspect { four_three, square };

// How tall the 640-pixel-wide screen is shown in square pixels.
int shape_height(Aspect aspect);

// The options of the emulated PC and its front-end; none of them changes what the program
// does with a key.
struct Options {
  // The picture to open: its folder becomes the drive and its name is typed at the prompt.
  std::optional<std::filesystem::path> picture;
  bool headless = false;
  std::optional<std::string> keys_file;              // "-" is standard input
  std::optional<std::filesystem::path> capture_dir;  // none: captures go to the drive
  std::optional<std::filesystem::path> trace_file;
  std::optional<std::filesystem::path> record_file;  // the keys of this run as a key script
  int scale = 0;                                     // 0: fit the desktop
  bool fullscreen = false;
  Aspect aspect = Aspect::four_three;
  int ega_kilobytes = 256;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // one line naming the culprit; empty when the options are usable
};

ParsedOptions parse_options(std::span<const char* const> args);
std::string usage_text();
// The name the front-end types for PICTURE: its file name without .scr.
// Whether a file name ends in .scr, in any case.
bool names_picture_file(const std::filesystem::path& path);
std::string picture_typed_name(const std::filesystem::path& picture);
// Why PICTURE cannot be opened by typing its name ("" when it can).
std::string picture_name_error(const std::filesystem::path& picture);
std::string version_text();

}  // namespace host

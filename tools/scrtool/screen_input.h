#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "tools/scrtool/input_file.h"
#include "tools/scrtool/picture_file.h"
#include "tools/scrtool/resample.h"

namespace scrtool {

// An image file brought onto the screen.
struct ScreenInput {
  LinearImage screen;         // fitted to the screen as asked, in linear light
  int width = 0, height = 0;  // the image as it is seen (EXIF orientation applied)
  // A picture of display colours, as it is (see exact_picture), when the image is one.
  std::optional<ScrPicture> exact;
  // The palette the image brings as its own (see own_palette), when it brings one.
  std::optional<PaletteRecord> own_palette;
};

// Reads an image file onto the screen as fit says, upright as its EXIF orientation says,
// holding no more of it than the screen and a row: a JPEG far larger than the screen needs is
// decoded shrunk. Returns an error line naming the file and the cause, or "".
std::string read_screen(const std::filesystem::path& path, Fit fit, ScreenInput& input);
std::string decode_screen(ByteSource& source, Fit fit, ScreenInput& input);

}  // namespace scrtool

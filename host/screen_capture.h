#pragma once
#include <filesystem>
#include <string>

#include "platform/ega_adapter.h"

namespace host {

struct CaptureResult {
  std::string name;   // SNAPnnnn.SCR, or SNAPnnnn.PNG in text mode
  std::string error;  // empty on success
};

// The next free capture number in dir: one past the highest SNAPnnnn.SCR or .PNG there.
int next_capture_number(const std::filesystem::path& dir);

// Saves the screen as it stands: SNAPnnnn.SCR in the picture file's own layout (palette
// record, then the visible page's planes in the order 0, 2, 1, 3) and SNAPnnnn.PNG in the
// colours shown. In text mode only the PNG.
CaptureResult capture_screen(const platform::EgaAdapter& adapter, const std::filesystem::path& dir);

}  // namespace host

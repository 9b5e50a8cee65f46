#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ega_adapter.h"

namespace host {

// What a screen capture holds, before anything is written anywhere.
struct CaptureContent {
  // The picture file of the screen as it stands (graphics mode only): the palette registers,
  // then the visible page's planes in the file's order.
  std::optional<std::vector<std::uint8_t>> scr;
  // The visible screen in the colours shown, 0xRRGGBB row by row.
  std::vector<std::uint32_t> rgb;
};

CaptureContent capture_content(const platform::EgaAdapter& adapter);

struct CaptureResult {
  std::string name;                // SNAPnnnn.SCR, or SNAPnnnn.PNG in text mode
  std::string error;               // empty on success: then every file is complete
  std::vector<std::string> files;  // every file written, the picture first
};

// Where captures go: a directory on this machine, or a browser's drive.
class CaptureStore {
 public:
  virtual ~CaptureStore() = default;
  virtual CaptureResult store(const CaptureContent& content) = 0;
};

}  // namespace host

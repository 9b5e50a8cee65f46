// Any bytes are either an image brought onto the screen or refused with one line naming the
// input and the cause; never a crash, a leak or memory past the decoders' bounds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/scrtool/screen_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scrtool::ByteSource source(std::string_view(reinterpret_cast<const char*>(data), size), "input");
  scrtool::ScreenInput input;
  const std::string error = scrtool::decode_screen(source, scrtool::Fit::crop, input);
  if (!error.empty()) {
    if (error.find('\n') != std::string::npos || error.find("input") == std::string::npos) {
      std::abort();
    }
    return 0;
  }
  if (input.screen.pixels.size() != 640u * 350u) std::abort();
  return 0;
}

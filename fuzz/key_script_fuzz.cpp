// Any text is either a key script or refused with one line naming what and where.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  host::ParsedKeyScript parsed = host::parse_key_script(text);
  if (!parsed.error.empty()) {
    if (parsed.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  host::KeyScript script(std::move(parsed.runs));
  for (int i = 0; i < 100'000 && script.next(); ++i) {
  }
  return 0;
}

// Any text is either a key script or refused with one line naming what and where, and it
// reads the same whole as cut into the pieces a file or pipe hands over.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/key_script.h"

namespace {

// The keys of runs, up to a bound, whatever runs were folded together.
std::vector<host::ScriptKey> keys_of(std::vector<host::ScriptRun> runs) {
  host::KeyScript script(std::move(runs));
  std::vector<host::ScriptKey> keys;
  for (int i = 0; i < 100'000; ++i) {
    const std::optional<host::ScriptKey> key = script.next();
    if (!key) break;
    keys.push_back(*key);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  host::ParsedKeyScript parsed = host::parse_key_script(text);
  if (parsed.error.find('\n') != std::string::npos) std::abort();
  // Cut where the text's own first byte says, then again every 7 bytes.
  host::KeyScriptParser parser;
  std::vector<host::ScriptRun> runs;
  const std::size_t first = size > 0 ? data[0] % (size + 1) : 0;
  bool good = parser.read(text.substr(0, first), runs);
  for (std::size_t at = first; good && at < size; at += 7) {
    good = parser.read(text.substr(at, 7), runs);
  }
  good = good && parser.finish();
  if ((good ? std::string() : parser.error()) != parsed.error) std::abort();
  if (parsed.error.empty() && keys_of(std::move(runs)) != keys_of(std::move(parsed.runs))) {
    std::abort();
  }
  return 0;
}

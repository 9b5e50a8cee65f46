#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace host {

// One step of a key script: a key for the program, or one of the keys the keyboard or the
// host acts on itself.
struct ScriptKey {
  enum class Kind : std::uint8_t { key, ctrl_break, ctrl_numlock, left_shift };
  Kind kind = Kind::key;
  platform::Key key;
  friend bool operator==(const ScriptKey&, const ScriptKey&) = default;
};

struct ScriptRun {
  ScriptKey key;
  std::uint32_t count = 1;
};

struct ParsedKeyScript {
  std::vector<ScriptRun> runs;
  std::string error;  // empty when the script is good
};

// Each character is that key; `<Name>` is a named key and `<Name*N>` that key N times; `<<` is
// the character `<`; line breaks are ignored.
ParsedKeyScript parse_key_script(std::string_view text);

// The key a name stands for (Enter, Left, F1, Alt+X, Ctrl+X, Ctrl+Break, LShift, ...).
std::optional<ScriptKey> named_key(std::string_view name);

// The key as a key script writes it: the character itself, `<<` for `<`, or `<Name>`;
// nothing for a key no script can type (no desktop gives one).
std::optional<std::string> script_text(const ScriptKey& key);

// Hands out a parsed script's keys one at a time.
class KeyScript {
 public:
  KeyScript() = default;
  explicit KeyScript(std::vector<ScriptRun> runs) : runs_(std::move(runs)) {}
  std::optional<ScriptKey> next();

 private:
  std::vector<ScriptRun> runs_;
  std::size_t run_ = 0;
  std::uint32_t used_ = 0;
};

}  // namespace host

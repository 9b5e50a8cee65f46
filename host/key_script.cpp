#include "host/key_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "host/message_quote.h"
#include "platform/ascii.h"
#include "platform/scan_codes.h"

namespace host {
namespace {

using platform::Key;

constexpr std::uint32_t largest_count = 1'000'000;

struct NamedKey {
  std::string_view name;
  ScriptKey key;
};

constexpr ScriptKey plain(std::uint8_t c) {
  return {ScriptKey::Kind::key, Key::ordinary(c)};
}
constexpr ScriptKey extended(std::uint8_t scan) {
  return {ScriptKey::Kind::key, Key::extended(scan)};
}

constexpr std::array<NamedKey, 21> named_keys = {{
    {"Enter", plain(13)},
    {"Esc", plain(27)},
    {"Space", plain(32)},
    {"Tab", plain(9)},
    {"Backspace", plain(8)},
    {"Left", extended(platform::scan::left)},
    {"Right", extended(platform::scan::right)},
    {"Up", extended(platform::scan::up)},
    {"Down", extended(platform::scan::down)},
    {"Home", extended(platform::scan::home)},
    {"End", extended(platform::scan::end)},
    {"PgUp", extended(platform::scan::page_up)},
    {"PgDn", extended(platform::scan::page_down)},
    {"Ins", extended(platform::scan::insert)},
    {"Del", extended(platform::scan::del)},
    // What a PC's keyboard gives for these combinations, so that a recording can type them.
    {"Shift+Tab", extended(platform::scan::shift_tab)},
    {"Ctrl+Enter", plain(10)},
    {"Ctrl+Backspace", plain(127)},
    {"Ctrl+Break", {ScriptKey::Kind::ctrl_break, {}}},
    {"Ctrl+NumLock", {ScriptKey::Kind::ctrl_numlock, {}}},
    {"LShift", {ScriptKey::Kind::left_shift, {}}},
}};

constexpr bool same_ignoring_case(std::string_view a, std::string_view b) {
  return platform::equal_ignoring_case(a, b);
}

// The letter of "Alt+X" or "Ctrl+X", 0 to 25, or -1.
int letter_after(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 1 ||
      !same_ignoring_case(name.substr(0, prefix.size()), prefix)) {
    return -1;
  }
  const char c = name.back();
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

// F1 to F10 alone and with Shift, Ctrl or Alt: each combination has its own run of scan codes.
struct FunctionKeys {
  std::string_view prefix;
  std::uint8_t first_scan;
};
constexpr std::array<FunctionKeys, 4> function_key_names = {{
    {"", platform::scan::f1},
    {"Shift+", platform::scan::shift_f1},
    {"Ctrl+", platform::scan::ctrl_f1},
    {"Alt+", platform::scan::alt_f1},
}};

// n of "PREFIXFn", 1 to 10, or -1.
int function_key_after(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size() + 2 || !same_ignoring_case(name.substr(0, prefix.size()), prefix))
    return -1;
  name.remove_prefix(prefix.size());
  if (name[0] != 'F' && name[0] != 'f') return -1;
  int n = 0;
  const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
  if (error != std::errc() || end != name.data() + name.size() || n < 1 || n > 10) return -1;
  return n;
}

// The digit of "Alt+D", 0 to 9, or -1.
int digit_after(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 1 ||
      !same_ignoring_case(name.substr(0, prefix.size()), prefix)) {
    return -1;
  }
  const char c = name.back();
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Where a token starts: its line and the column of its '<', both from 1.
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

std::string position_text(Position at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

// Every refusal's text is made here, so that how a bad token is quoted changes in one place.
std::string quoted_token(std::string_view inside) {
  return "<" + message_quote(inside) + ">";
}
std::string unclosed_error(Position at) {
  return "unclosed '<' at " + position_text(at);
}
std::string bad_count_error(std::string_view inside, Position at) {
  return "bad repeat count in " + quoted_token(inside) + " at " + position_text(at) + " (1 to " +
         std::to_string(largest_count) + ")";
}
std::string unknown_name_error(std::string_view name, Position at) {
  return "unknown key name " + quoted_token(name) + " at " + position_text(at);
}

// Adds a run, folding it into the last one when it is the same key, so that a long stretch of
// one key costs one run.
void add_run(std::vector<ScriptRun>& runs, ScriptKey key, std::uint32_t count) {
  constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
  if (!runs.empty() && runs.back().key == key && runs.back().count <= most - count) {
    runs.back().count += count;
    return;
  }
  runs.push_back({key, count});
}

}  // namespace

std::optional<ScriptKey> named_key(std::string_view name) {
  // A single printable character names its own key, so that "<p*64>" repeats it.
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127) {
    return plain(static_cast<std::uint8_t>(name[0]));
  }
  for (const NamedKey& entry : named_keys) {
    if (same_ignoring_case(entry.name, name)) return entry.key;
  }
  for (const FunctionKeys& keys : function_key_names) {
    if (const int n = function_key_after(name, keys.prefix); n > 0) {
      return extended(static_cast<std::uint8_t>(keys.first_scan + n - 1));
    }
  }
  if (const int digit = digit_after(name, "Alt+"); digit >= 0) {
    return extended(platform::scan::alt_digit(digit));
  }
  if (const int letter = letter_after(name, "Alt+"); letter >= 0) {
    return extended(platform::scan::letters[letter]);
  }
  if (const int letter = letter_after(name, "Ctrl+"); letter >= 0) {
    return plain(static_cast<std::uint8_t>(letter + 1));
  }
  return std::nullopt;
}

// One pass: each byte is looked at once or twice (a name's bytes are scanned for its end and
// then read as the name), so time is linear in the script's length and the runs are at most one
// per byte of it.
ParsedKeyScript parse_key_script(std::string_view text) {
  ParsedKeyScript result;
  Position at;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    ++at.column;
    if (c == '\n') {
      ++at.line;
      at.column = 0;
      continue;
    }
    if (c == '\r') continue;
    if (c != '<') {
      add_run(result.runs, plain(static_cast<std::uint8_t>(c)), 1);
      continue;
    }
    if (i + 1 < size && text[i + 1] == '<') {
      add_run(result.runs, plain('<'), 1);
      ++i;
      ++at.column;
      continue;
    }
    // A name ends at the first '>' on its own line.
    std::size_t close = i + 1;
    while (close < size && text[close] != '>' && text[close] != '\n') ++close;
    if (close == size || text[close] != '>') {
      result.error = unclosed_error(at);
      return result;
    }
    std::string_view inside = text.substr(i + 1, close - i - 1);
    std::uint32_t count = 1;
    if (const std::size_t star = inside.rfind('*'); star != std::string_view::npos) {
      const std::string_view digits = inside.substr(star + 1);
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), count);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
          count < 1 || count > largest_count) {
        result.error = bad_count_error(inside, at);
        return result;
      }
      inside = inside.substr(0, star);
    }
    const std::optional<ScriptKey> key = named_key(inside);
    if (!key) {
      result.error = unknown_name_error(inside, at);
      return result;
    }
    add_run(result.runs, *key, count);
    at.column += close - i;
    i = close;
  }
  return result;
}

std::optional<std::string> script_text(const ScriptKey& key) {
  switch (key.kind) {
    case ScriptKey::Kind::ctrl_break:
      return "<Ctrl+Break>";
    case ScriptKey::Kind::ctrl_numlock:
      return "<Ctrl+NumLock>";
    case ScriptKey::Kind::left_shift:
      return "<LShift>";
    case ScriptKey::Kind::key:
      break;
  }
  const Key k = key.key;
  if (!k.is_extended()) {
    if (k.character == '<') return "<<";
    // Line breaks are no keys in a script, so Enter and its Ctrl form go by name.
    if (k.character > ' ' && k.character < 127)
      return std::string(1, static_cast<char>(k.character));
    if (k.character >= 128) return std::string(1, static_cast<char>(k.character));
    for (const NamedKey& entry : named_keys) {
      if (entry.key == key) return "<" + std::string(entry.name) + ">";
    }
    if (k.character >= 1 && k.character <= 26) {
      return "<Ctrl+" + std::string(1, static_cast<char>('A' + k.character - 1)) + ">";
    }
    return std::nullopt;
  }
  for (const NamedKey& entry : named_keys) {
    if (entry.key == key) return "<" + std::string(entry.name) + ">";
  }
  for (const FunctionKeys& keys : function_key_names) {
    if (k.scan >= keys.first_scan && k.scan < keys.first_scan + 10) {
      return "<" + std::string(keys.prefix) + "F" + std::to_string(k.scan - keys.first_scan + 1) +
             ">";
    }
  }
  for (int digit = 0; digit <= 9; ++digit) {
    if (k.scan == platform::scan::alt_digit(digit)) return "<Alt+" + std::to_string(digit) + ">";
  }
  for (std::size_t letter = 0; letter < platform::scan::letters.size(); ++letter) {
    if (k.scan == platform::scan::letters[letter]) {
      return "<Alt+" + std::string(1, static_cast<char>('A' + letter)) + ">";
    }
  }
  return std::nullopt;
}

std::optional<ScriptKey> KeyScript::next() {
  while (run_ < runs_.size() && used_ >= runs_[run_].count) {
    ++run_;
    used_ = 0;
  }
  if (run_ >= runs_.size()) return std::nullopt;
  ++used_;
  return runs_[run_].key;
}

}  // namespace host

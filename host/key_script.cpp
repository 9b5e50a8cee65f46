#include "host/key_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "host/message_quote.h"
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

constexpr std::array<NamedKey, 18> named_keys = {{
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
    {"Ctrl+Break", {ScriptKey::Kind::ctrl_break, {}}},
    {"Ctrl+NumLock", {ScriptKey::Kind::ctrl_numlock, {}}},
    {"LShift", {ScriptKey::Kind::left_shift, {}}},
}};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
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
  if (name.size() == 2 || name.size() == 3) {
    if (name[0] == 'F' || name[0] == 'f') {
      int n = 0;
      const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
      if (error == std::errc() && end == name.data() + name.size() && n >= 1 && n <= 10) {
        return extended(platform::scan::function_key(n));
      }
    }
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

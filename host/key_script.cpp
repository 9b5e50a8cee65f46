#include "host/key_script.h"

#include <algorithm>
#include <array>
#include <charconv>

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

std::string position_text(int line, int column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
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

ParsedKeyScript parse_key_script(std::string_view text) {
  ParsedKeyScript result;
  int line = 1;
  int column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
      continue;
    }
    if (c == '\r') continue;
    if (c != '<') {
      result.runs.push_back({plain(static_cast<std::uint8_t>(c)), 1});
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '<') {
      result.runs.push_back({plain('<'), 1});
      ++i;
      ++column;
      continue;
    }
    const std::size_t close = text.find('>', i + 1);
    const std::size_t line_end = text.find('\n', i + 1);
    if (close == std::string_view::npos || close > line_end) {
      result.error = "unclosed '<' at " + position_text(line, column);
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
        result.error = "bad repeat count in <" + message_quote(inside) + "> at " +
                       position_text(line, column) + " (1 to 1000000)";
        return result;
      }
      inside = inside.substr(0, star);
    }
    const std::optional<ScriptKey> key = named_key(inside);
    if (!key) {
      result.error =
          "unknown key name <" + message_quote(inside) + "> at " + position_text(line, column);
      return result;
    }
    result.runs.push_back({*key, count});
    column += static_cast<int>(close - i);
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

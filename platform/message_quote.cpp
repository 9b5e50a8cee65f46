#include "platform/message_quote.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace platform {
namespace {

bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Whether the character of these first bytes is a bidirectional mark, embedding, override or
// isolate: shown as it is, it would turn the rest of the name around ("x", U+202E, "gnp.scr"
// reads as a PNG).
bool reorders_text(unsigned char lead, unsigned char second, unsigned char third) {
  if (lead == 0xD8) return second == 0x9C;  // U+061C
  if (lead != 0xE2) return false;
  if (second == 0x80) return third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE);
  return second == 0x81 && third >= 0xA6 && third <= 0xA9;  // U+2066 to U+2069
}

// The length of the UTF-8 character that starts at text[at] when it is a printable one of
// more than one byte; 0 otherwise (C1 controls included).
std::size_t printable_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0)) return 0;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90)) return 0;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(byte(i))) return 0;
  }
  if (lead == 0xC2 && byte(1) < 0xA0) return 0;  // U+0080 to U+009F drive terminals too
  if (reorders_text(lead, byte(1), byte(2))) return 0;
  return length;
}

// How many bytes the character at text[at] takes: a printable one whole, anything else one
// byte (escaped).
std::size_t character_length(std::string_view text, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c >= 0x20 && c < 0x7F) return 1;
  const std::size_t length = printable_sequence(text, at);
  return length > 0 ? length : 1;
}

std::size_t skip_character(std::string_view text, std::size_t at) {
  return at + character_length(text, at);
}

// Appends the character at text[at] as a message shows it; returns where the next starts.
std::size_t append_character(std::string_view text, std::size_t at, std::string& shown) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  const std::size_t length = character_length(text, at);
  if ((c >= 0x20 && c < 0x7F) || length > 1) {
    shown.append(text.substr(at, length));
  } else if (c == '\n') {
    shown += "\\n";
  } else if (c == '\t') {
    shown += "\\t";
  } else if (c == '\r') {
    shown += "\\r";
  } else {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    shown += escaped;
  }
  return at + length;
}

}  // namespace

std::string message_quote(std::string_view text) {
  // The characters past the head are rendered only once it is known which of them are shown:
  // the last quote_tail, whose places a ring keeps.
  std::string shown;
  std::array<std::size_t, quote_tail> tail_starts{};
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (characters < quote_head) {
      at = append_character(text, at, shown);
    } else {
      tail_starts[(characters - quote_head) % quote_tail] = at;
      at = skip_character(text, at);
    }
    ++characters;
  }
  const std::size_t past_head = characters > quote_head ? characters - quote_head : 0;
  if (characters > longest_quote) shown += "...";
  const std::size_t tail = std::min(past_head, quote_tail);
  std::size_t from = tail_starts[(past_head - tail) % quote_tail];
  for (std::size_t n = 0; n < tail; ++n) from = append_character(text, from, shown);
  return shown;
}

std::string message_quote_start(std::string_view text) {
  std::string shown;
  std::size_t at = 0;
  for (std::size_t characters = 0; at < text.size() && characters < longest_quote; ++characters) {
    at = append_character(text, at, shown);
  }
  if (at < text.size()) shown += "...";
  return shown;
}

std::string message_escape(std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) at = append_character(text, at, shown);
  return shown;
}

}  // namespace platform

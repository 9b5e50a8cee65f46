/*
 * Copies user text for display one character at a time, letting printable ASCII and well-formed
 * printable UTF-8 through and escaping each other byte by itself, until the text or the character
 * limit ends.
 */
#include "host/message_quote.h"

#include <cstdio>

namespace host {
namespace {

bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the UTF-8 character that starts at text[at] when it is a printable one of
// more than one byte; 0 otherwise (C1 controls included).
std::size_t printable_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    // Past the end reads as 0, which is no continuation byte, so a character cut off by the end of
    // the text is refused.
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a smaller second byte would be an overlong form, after ED a larger one a surrogate;
    // neither is valid UTF-8.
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
  return length;
}

}  // namespace

std::string message_quote(std::string_view text) {
  std::string shown;
  std::size_t at = 0;
  // An escape counts as one character though it shows as two or four: 40 NUL bytes give 160
  // columns and no dots.
  for (std::size_t characters = 0; at < text.size() && characters < longest_quote; ++characters) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
      ++at;
    } else if (const std::size_t length = printable_sequence(text, at); length > 0) {
      shown.append(text.substr(at, length));
      at += length;
    } else {
      if (c == '\n') {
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
      ++at;
    }
  }
  if (at < text.size()) shown += "...";
  return shown;
}

}  // namespace host

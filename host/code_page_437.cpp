/*
 * Two independent conversions that together lead from UTF-8 text to a code page 437 byte: one
 * decodes a string that must hold exactly one character, the other finds that character's code.
 * Both return nothing instead of a substitute.
 */
#include "host/code_page_437.h"

namespace host {

std::optional<std::uint8_t> code_page_437_code(char32_t character) {
  if (character >= U' ' && character < 127) return static_cast<std::uint8_t>(character);
  for (std::size_t i = 0; i < code_page_437_upper.size(); ++i) {
    // The table starts at code 128, so a match at place 5 gives 133.
    if (code_page_437_upper[i] == character) return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

std::optional<char32_t> only_character(std::string_view utf8) {
  if (utf8.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(utf8[i]); };
  const std::uint8_t lead = byte(0);
  // The length a lead byte announces, and the bits of the character it holds.
  std::size_t length = 0;
  char32_t character = 0;
  if (lead < 0x80) {
    length = 1;
    character = lead;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    character = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
    character = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // Refuses both a cut-off character and extra text after it, and keeps the loop below within the
  // string.
  if (utf8.size() != length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    // Each further byte adds six bits: C3 A9 starts as 3 and becomes 0xC0 | 0x29 = 0xE9.
    character = (character << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and what lies past Unicode's last character.
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (character < smallest[length] || (character >= 0xD800 && character < 0xE000) ||
      character > 0x10FFFF) {
    return std::nullopt;
  }
  return character;
}

}  // namespace host

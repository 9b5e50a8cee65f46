// The characters keys type beyond ASCII: the code page's table against the one the font is
// drawn by (scripts/make_font.py, read here through tests/support/code_page_437.py), and the
// one character of a key's UTF-8 text.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/code_page_437.h"

namespace host {
namespace {

// Code by Unicode character, as the font's script has them; control codes' symbols left out,
// as no key types them.
std::map<char32_t, std::uint8_t> typed_codes_of_the_font() {
  std::ifstream table(FOURPLANE_CODE_PAGE_TABLE);
  std::map<char32_t, std::uint8_t> codes;
  int code = 0;
  std::string hex;
  int lines = 0;
  while (table >> code >> hex) {
    ++lines;
    if (code < ' ' || code == 127) continue;
    codes.emplace(static_cast<char32_t>(std::stoul(hex, nullptr, 16)),
                  static_cast<std::uint8_t>(code));
  }
  EXPECT_EQ(lines, 256) << FOURPLANE_CODE_PAGE_TABLE;
  return codes;
}

TEST(CodePage437, EveryCharacterTypesTheCodeTheFontShowsItForAndNoOtherTypesAtAll) {
  const std::map<char32_t, std::uint8_t> font = typed_codes_of_the_font();
  ASSERT_EQ(font.size(), 256u - 33u);
  std::vector<std::string> wrong;
  for (char32_t c = 0; c <= 0x10FFFF && wrong.size() < 10; ++c) {
    // -1: nothing typed.
    const auto found = font.find(c);
    const int expected = found == font.end() ? -1 : found->second;
    const std::optional<std::uint8_t> code = code_page_437_code(c);
    const int typed = code ? *code : -1;
    if (typed != expected) {
      wrong.push_back("U+" + std::to_string(static_cast<std::uint32_t>(c)) + " types " +
                      std::to_string(typed) + ", not " + std::to_string(expected));
    }
  }
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST(CodePage437, AKeysTextHoldsOneCharacterOrNone) {
  struct Case {
    const char* text;
    std::optional<char32_t> character;
  };
  const Case cases[] = {
      {"q", U'q'},
      {"é", U'é'},
      {"€", U'€'},
      {"\xF0\x9F\x98\x80", U'\U0001F600'},
      {"", std::nullopt},
      {"Dead", std::nullopt},
      {"ab", std::nullopt},
      {"é!", std::nullopt},
      {"\xC3", std::nullopt},              // cut short
      {"\xA9", std::nullopt},              // a continuation alone
      {"\xC0\xAF", std::nullopt},          // '/' in two bytes
      {"\xE0\x80\xAF", std::nullopt},      // and in three
      {"\xED\xA0\x80", std::nullopt},      // half of a UTF-16 pair
      {"\xF4\x90\x80\x80", std::nullopt},  // past U+10FFFF
      {"\xC3\x28", std::nullopt},          // a lead byte and no continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(only_character(c.text), c.character) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace host

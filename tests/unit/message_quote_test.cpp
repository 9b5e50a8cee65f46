/*
 * Pins down how a text of unknown content is quoted inside a message: printable characters pass
 * through, everything a terminal might act on is spelled out in backslash escapes, and long text
 * loses its middle. Both tests walk a table and hand each text to message_quote, sharing no state
 * between cases. The first compares whole results, so it fixes length and escaping together; the
 * second uses single characters to ask only whether each is shown or escaped.
 */
#include "platform/message_quote.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(MessageQuote, ShortPrintableAndEscapedWhereATerminalWouldAct) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Sixty characters is the longest text shown whole. One more and only the first 20 and last 40
  // remain around the dots, so 61 characters come out as 63.
  const std::string sixty(60, 'a');
  // Each repeat is one character of two bytes, so accents(60) + "x" is 61 characters in 121 bytes.
  // A cut counted in bytes would give another result and could split a character.
  const auto accents = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "\xc3\xa9";
    return text;
  };
  const std::string folder = "/home/someone/Pictures/scanned from the old PC in 1989/";
  // Cutting counts characters before escaping: after 70 x's, the final escape byte takes one of
  // the 40 tail places though it prints as four. The text with a zero byte needs its explicit
  // length, or it would end at "a".
  const std::vector<Case> cases = {
      {"Enter", "Enter"},
      {sixty, sixty},
      {sixty + "b", std::string(20, 'a') + "..." + std::string(39, 'a') + "b"},
      {std::string(1'000'000, 'q'), std::string(20, 'q') + "..." + std::string(40, 'q')},
      {folder + "SUNSET.SCR", "/home/someone/Pictur...anned from the old PC in 1989/SUNSET.SCR"},
      {accents(60) + "x", accents(20) + "..." + accents(39) + "x"},
      {std::string(70, 'x') + "\x1b",
       std::string(20, 'x') + "..." + std::string(39, 'x') + "\\x1b"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\nline\r", "tab\\there\\nline\\r"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // a C1 control in UTF-8
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc3", "\\xc3"},                                           // cut short
      {"\xe0\x80\x80", "\\xe0\\x80\\x80"},                         // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                         // a surrogate
      {"\xe0\xa4\x85 \xef\xbc\xa1", "\xe0\xa4\x85 \xef\xbc\xa1"},  // three bytes, E0 and EF
      {"smile \xf0\x9f\x98\x80", "smile \xf0\x9f\x98\x80"},        // four bytes
      {"\xf0\x80\x80\x80", "\\xf0\\x80\\x80\\x80"},                // four bytes, overlong
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},                // past U+10FFFF
      {"\xe2\x82\xac\xe2\x82", "\xe2\x82\xac\\xe2\\x82"},          // the euro sign, then cut short
      {"x\xe2\x80\xaegnp.scr", "x\\xe2\\x80\\xaegnp.scr"},         // a right-to-left override
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(message_quote(c.text), c.shown);
  }
}

// Each bound of UTF-8: the first and last character of each length is shown, the byte
// sequences just past them (overlong forms, surrogates, past U+10FFFF, C1 controls) escaped;
// so are the characters that reorder text, and none beside them.
TEST(MessageQuote, TheBoundsOfUtf8) {
  struct Case {
    const char* what;
    std::string text;
    // True if the text must come back unchanged, false if its bytes must be escaped.
    bool shown;
  };
  // An overlong form spells a character that has a shorter one: E0 9F BF would decode to U+07FF,
  // which is shown only as DF BF.
  const std::vector<Case> cases = {
      {"U+00A0", "\xc2\xa0", true},
      {"U+009F, a C1 control", "\xc2\x9f", false},
      {"C1 80, overlong", "\xc1\x80", false},
      {"U+07FF", "\xdf\xbf", true},
      {"U+0800", "\xe0\xa0\x80", true},
      {"E0 9F BF, overlong", "\xe0\x9f\xbf", false},
      {"U+D7FF", "\xed\x9f\xbf", true},
      {"U+D800, a surrogate", "\xed\xa0\x80", false},
      {"U+FFFD", "\xef\xbf\xbd", true},
      {"U+10000", "\xf0\x90\x80\x80", true},
      {"F0 8F BF BF, overlong", "\xf0\x8f\xbf\xbf", false},
      {"U+10FFFF", "\xf4\x8f\xbf\xbf", true},
      {"F4 90 80 80, past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"F5, no lead byte", "\xf5\x80\x80\x80", false},
      {"U+061B, an Arabic semicolon", "\xd8\x9b", true},
      {"U+061C, the Arabic letter mark", "\xd8\x9c", false},
      {"U+200D, the joiner of emoji", "\xe2\x80\x8d", true},
      {"U+200E, the left-to-right mark", "\xe2\x80\x8e", false},
      {"U+200F, the right-to-left mark", "\xe2\x80\x8f", false},
      {"U+2029, a paragraph separator", "\xe2\x80\xa9", true},
      {"U+202A, an embedding", "\xe2\x80\xaa", false},
      {"U+202E, an override", "\xe2\x80\xae", false},
      {"U+202F, a narrow space", "\xe2\x80\xaf", true},
      {"U+2065", "\xe2\x81\xa5", true},
      {"U+2066, an isolate", "\xe2\x81\xa6", false},
      {"U+2069, an isolate's end", "\xe2\x81\xa9", false},
      {"U+206A", "\xe2\x81\xaa", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string quoted = message_quote(c.text);
    EXPECT_EQ(quoted == c.text, c.shown) << quoted;
    // The comparison above would also accept a refused text that was dropped or replaced; this
    // demands a hex escape in it.
    EXPECT_EQ(quoted.find("\\x") != std::string::npos, !c.shown) << quoted;
  }
}

}  // namespace
}  // namespace platform

#pragma once
#include <string>
#include <string_view>

namespace platform {

// A longer text shows its first quote_head characters, "...", and its last quote_tail: a
// path's end names its file.
constexpr std::size_t quote_head = 20;
constexpr std::size_t quote_tail = 40;
constexpr std::size_t longest_quote = quote_head + quote_tail;

// User input as a message may show it: at most longest_quote characters, with control bytes,
// NUL, bytes that are no UTF-8 and the characters that reorder text (bidirectional overrides)
// shown escaped (\n, \t, \x00), so that a name can neither flood the terminal, nor drive it,
// nor pass for another.
std::string message_quote(std::string_view text);
// The same for a text of which only the start is known (a key script keeps the first bytes of
// a token): its first longest_quote characters, then "..." when there are more.
std::string message_quote_start(std::string_view text);
// The escaping alone, however long the text: for a message of the program's own words whose
// names were quoted already, so that nothing else in it can drive the terminal either.
std::string message_escape(std::string_view text);

}  // namespace platform

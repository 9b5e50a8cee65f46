#pragma once
#include <string>
#include <string_view>

namespace host {

constexpr std::size_t longest_quote = 40;

// User input as a message may show it: at most longest_quote characters (then "..."), with
// control bytes, NUL and bytes that are no UTF-8 shown escaped (\n, \t, \x00), so that a
// name can neither flood the terminal nor drive it.
std::string message_quote(std::string_view text);

}  // namespace host

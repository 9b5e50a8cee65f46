#pragma once
#include <cstdint>

namespace host {

// A key of the desktop keyboard, named by what it is on a US layout, whatever front-end reports
// it: the window maps SDL's key codes to these, the web page maps KeyboardEvent.code.
// clang-format off
enum class KeyId : std::uint8_t {
  none,
  // Letters and digits stay contiguous and in order: the BIOS table counts from a and 0.
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  digit_0, digit_1, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9,
  // The rest of the main block in the order of the BIOS table's characters.
  minus, equals, left_bracket, right_bracket, backslash, semicolon, apostrophe, comma, period,
  slash, backquote,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  enter, escape, backspace, tab, space,
  insert, del, home, end, page_up, page_down, left, right, up, down,
  keypad_0, keypad_1, keypad_2, keypad_3, keypad_4, keypad_5, keypad_6, keypad_7, keypad_8,
  keypad_9, keypad_period, keypad_enter, keypad_plus, keypad_minus, keypad_multiply,
  keypad_divide,
  num_lock, scroll_lock, pause, cancel,
  left_shift, right_shift, left_ctrl, right_ctrl, left_alt, right_alt, caps_lock,
};
// clang-format on

// The key n places after first in the order above (letters, digits, function keys).
constexpr KeyId key_after(KeyId first, int n) {
  return static_cast<KeyId>(static_cast<int>(first) + n);
}

// How many places key lies after first, when it lies within first..last; otherwise -1.
constexpr int place_within(KeyId key, KeyId first, KeyId last) {
  const int k = static_cast<int>(key);
  if (k < static_cast<int>(first) || k > static_cast<int>(last)) return -1;
  return k - static_cast<int>(first);
}

// The keys of the main block that type a character (letters, digits, signs, space).
constexpr bool in_main_block(KeyId key) {
  return place_within(key, KeyId::a, KeyId::backquote) >= 0 || key == KeyId::space;
}

}  // namespace host

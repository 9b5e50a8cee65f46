/*
 * Turns one desktop key press, with its modifiers, into what a PC's BIOS would deliver: a
 * character, an extended scan code, or an action such as a break or a pause. bios_action is a
 * chain of tests in which the first match returns, so the order of the tests is part of the rule:
 * special combinations, then the layout's own character, then the US tables, the function keys,
 * the keypad and the remaining keys. The helpers keep no state between calls. An empty result
 * means that the key gives nothing.
 */
#include "host/bios_keys.h"

#include <array>
#include <string_view>

#include "platform/scan_codes.h"

namespace host {
namespace {

using platform::Key;

BiosAction plain(std::uint8_t c) {
  return {BiosAction::Kind::key, Key::ordinary(c)};
}
BiosAction extended(std::uint8_t scan) {
  return {BiosAction::Kind::key, Key::extended(scan)};
}

// The character a key of the main block gives, unshifted and shifted.
std::optional<std::pair<char, char>> main_block_character(KeyId key) {
  // Both strings run parallel to KeyId from digit_0 to backquote, 21 places each, so a change to
  // that order must be made in all three. For example, digit_2 is place 2 and gives '2' and '@'.
  constexpr std::string_view unshifted = "0123456789-=[]\\;',./`";
  constexpr std::string_view shifted = ")!@#$%^&*(_+{}|:\"<>?~";
  const int at = place_within(key, KeyId::digit_0, KeyId::backquote);
  if (at < 0) return std::nullopt;
  return std::pair{unshifted[at], shifted[at]};
}

// A cursor key as Ctrl changes it: Home, End, PgUp, PgDn, Left and Right have codes of their own.
BiosAction cursor(std::uint8_t scan, bool ctrl) {
  namespace code = platform::scan;
  if (ctrl) {
    switch (scan) {
      case code::left:
        return extended(code::ctrl_left);
      case code::right:
        return extended(code::ctrl_right);
      case code::home:
        return extended(code::ctrl_home);
      case code::end:
        return extended(code::ctrl_end);
      case code::page_up:
        return extended(code::ctrl_page_up);
      case code::page_down:
        return extended(code::ctrl_page_down);
      // Insert, Del, Up and Down also reach this point from the keypad; Ctrl leaves their codes as
      // they are.
      default:
        break;
    }
  }
  return extended(scan);
}

// The keypad with NumLock off (or Shift held with it on) gives the cursor keys.
std::optional<BiosAction> keypad(KeyId key, bool digits, bool ctrl) {
  struct Pad {
    char digit;
    std::uint8_t scan;  // 0: nothing without NumLock
  };
  namespace scan = platform::scan;
  // keypad_0 ... keypad_9, keypad_period.
  static constexpr std::array<Pad, 11> pads = {{
      {'0', scan::insert},
      {'1', scan::end},
      {'2', scan::down},
      {'3', scan::page_down},
      {'4', scan::left},
      {'5', 0},
      {'6', scan::right},
      {'7', scan::home},
      {'8', scan::up},
      {'9', scan::page_up},
      {'.', scan::del},
  }};
  if (const int at = place_within(key, KeyId::keypad_0, KeyId::keypad_period); at >= 0) {
    const Pad& pad = pads[static_cast<std::size_t>(at)];
    if (digits) return plain(static_cast<std::uint8_t>(pad.digit));
    // With NumLock off the middle key has no cursor meaning, so it gives nothing.
    if (pad.scan == 0) return std::nullopt;
    return cursor(pad.scan, ctrl);
  }
  switch (key) {
    case KeyId::keypad_enter:
      return plain(13);
    case KeyId::keypad_plus:
      return plain('+');
    case KeyId::keypad_minus:
      return plain('-');
    case KeyId::keypad_multiply:
      return plain('*');
    case KeyId::keypad_divide:
      return plain('/');
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<BiosAction> bios_action(const DesktopKey& key) {
  const KeyId k = key.key;
  namespace scan = platform::scan;

  // Tested before the plain pause below, which would otherwise take Ctrl+Pause as well.
  if ((k == KeyId::pause || k == KeyId::scroll_lock || k == KeyId::cancel) && key.ctrl) {
    return BiosAction{BiosAction::Kind::ctrl_break, {}};
  }
  if (k == KeyId::pause || (k == KeyId::num_lock && key.ctrl)) {
    return BiosAction{BiosAction::Kind::pause, {}};
  }
  // Has to come before the keypad and the final switch, which turn Enter into a character without
  // looking at Alt.
  if ((k == KeyId::enter || k == KeyId::keypad_enter) && key.alt) {
    return BiosAction{BiosAction::Kind::fullscreen_toggle, {}};
  }

  // What the layout says a key of the main block types, when the front-end knows it. Ctrl
  // and Alt together are how some desktops report AltGr, which types signs such as @.
  if (key.text >= ' ' && key.text != 127 && key.ctrl == key.alt &&
      (k == KeyId::none || in_main_block(k))) {
    // Requiring ctrl == key.alt lets through neither or both; with just one of them held the
    // tables below decide, so Ctrl+C stays 3 even when text is 'c'. Shift and Caps Lock are not
    // applied here, as text already includes them.
    return plain(key.text);
  }
  if (const int letter = place_within(k, KeyId::a, KeyId::z); letter >= 0) {
    // Alt is tested before Ctrl, so a letter with both held and no usable text gives the Alt code.
    if (key.alt) return extended(scan::letters[static_cast<std::size_t>(letter)]);
    if (key.ctrl) return plain(static_cast<std::uint8_t>(letter + 1));
    // Shift and Caps Lock cancel each other: with both on, the letter is lower case.
    const bool upper = key.shift != key.caps_lock;
    return plain(static_cast<std::uint8_t>((upper ? 'A' : 'a') + letter));
  }
  if (const auto character = main_block_character(k)) {
    if (key.alt) {
      if (const int digit = place_within(k, KeyId::digit_0, KeyId::digit_9); digit >= 0) {
        return extended(scan::alt_digit(digit));
      }
      // Of these keys only the digits have an Alt code; Alt with a sign gives nothing.
      return std::nullopt;
    }
    if (key.ctrl) return std::nullopt;
    return plain(static_cast<std::uint8_t>(key.shift ? character->second : character->first));
  }
  if (const int n = place_within(k, KeyId::f1, KeyId::f10); n >= 0) {
    // When several modifiers are held, Alt wins over Ctrl and Ctrl over Shift. Each base is the
    // code of F1 in its run, so Shift+F3 is shift_f1 + 2. F11 and F12 lie outside the range tested
    // and end up giving nothing.
    const int base = key.alt     ? scan::alt_f1
                     : key.ctrl  ? scan::ctrl_f1
                     : key.shift ? scan::shift_f1
                                 : scan::f1;
    return extended(static_cast<std::uint8_t>(base + n));
  }
  // Shift reverses NumLock: digits come when exactly one of the two is on. An empty answer falls
  // through to the switch, which has no keypad cases and so gives nothing either.
  if (auto pad = keypad(k, key.num_lock != key.shift, key.ctrl)) return pad;

  switch (k) {
    case KeyId::enter:
      return plain(key.ctrl ? 10 : 13);
    case KeyId::escape:
      return plain(27);
    case KeyId::backspace:
      return plain(key.ctrl ? 127 : 8);
    case KeyId::tab:
      return key.shift ? extended(scan::shift_tab) : plain(9);
    case KeyId::space:
      return plain(32);
    case KeyId::home:
      return cursor(scan::home, key.ctrl);
    case KeyId::up:
      return extended(scan::up);
    case KeyId::page_up:
      return cursor(scan::page_up, key.ctrl);
    case KeyId::left:
      return cursor(scan::left, key.ctrl);
    case KeyId::right:
      return cursor(scan::right, key.ctrl);
    case KeyId::end:
      return cursor(scan::end, key.ctrl);
    case KeyId::down:
      return extended(scan::down);
    case KeyId::page_down:
      return cursor(scan::page_down, key.ctrl);
    case KeyId::insert:
      return extended(scan::insert);
    case KeyId::del:
      return extended(scan::del);
    default:
      return std::nullopt;
  }
}

}  // namespace host

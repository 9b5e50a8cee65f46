#include "host/web/dom_key_ids.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "host/code_page_437.h"
#include "platform/ascii.h"

namespace host {
namespace {

// "Key", "Digit" or "F" followed by one character in first..last: that key counted from base.
KeyId counted(std::string_view code, std::string_view prefix, char first, char last, KeyId base) {
  if (code.size() != prefix.size() + 1 || !code.starts_with(prefix)) return KeyId::none;
  const char c = code.back();
  if (c < first || c > last) return KeyId::none;
  return key_after(base, c - first);
}

constexpr std::pair<std::string_view, KeyId> named[] = {
    {"Minus", KeyId::minus},
    {"Equal", KeyId::equals},
    {"BracketLeft", KeyId::left_bracket},
    {"BracketRight", KeyId::right_bracket},
    {"Backslash", KeyId::backslash},
    {"IntlBackslash", KeyId::backslash},
    {"Semicolon", KeyId::semicolon},
    {"Quote", KeyId::apostrophe},
    {"Comma", KeyId::comma},
    {"Period", KeyId::period},
    {"Slash", KeyId::slash},
    {"Backquote", KeyId::backquote},
    {"F10", KeyId::f10},
    {"F11", KeyId::f11},
    {"F12", KeyId::f12},
    {"Enter", KeyId::enter},
    {"Escape", KeyId::escape},
    {"Backspace", KeyId::backspace},
    {"Tab", KeyId::tab},
    {"Space", KeyId::space},
    {"Insert", KeyId::insert},
    {"Delete", KeyId::del},
    {"Home", KeyId::home},
    {"End", KeyId::end},
    {"PageUp", KeyId::page_up},
    {"PageDown", KeyId::page_down},
    {"ArrowLeft", KeyId::left},
    {"ArrowRight", KeyId::right},
    {"ArrowUp", KeyId::up},
    {"ArrowDown", KeyId::down},
    {"Numpad0", KeyId::keypad_0},
    {"Numpad1", KeyId::keypad_1},
    {"Numpad2", KeyId::keypad_2},
    {"Numpad3", KeyId::keypad_3},
    {"Numpad4", KeyId::keypad_4},
    {"Numpad5", KeyId::keypad_5},
    {"Numpad6", KeyId::keypad_6},
    {"Numpad7", KeyId::keypad_7},
    {"Numpad8", KeyId::keypad_8},
    {"Numpad9", KeyId::keypad_9},
    {"NumpadDecimal", KeyId::keypad_period},
    {"NumpadEnter", KeyId::keypad_enter},
    {"NumpadAdd", KeyId::keypad_plus},
    {"NumpadSubtract", KeyId::keypad_minus},
    {"NumpadMultiply", KeyId::keypad_multiply},
    {"NumpadDivide", KeyId::keypad_divide},
    {"NumLock", KeyId::num_lock},
    {"ScrollLock", KeyId::scroll_lock},
    {"Pause", KeyId::pause},
    {"Cancel", KeyId::cancel},
    {"ShiftLeft", KeyId::left_shift},
    {"ShiftRight", KeyId::right_shift},
    {"ControlLeft", KeyId::left_ctrl},
    {"ControlRight", KeyId::right_ctrl},
    {"AltLeft", KeyId::left_alt},
    {"AltRight", KeyId::right_alt},
    {"CapsLock", KeyId::caps_lock},
};

}  // namespace

KeyId key_id_from_dom_code(std::string_view code) {
  if (const KeyId k = counted(code, "Key", 'A', 'Z', KeyId::a); k != KeyId::none) return k;
  if (const KeyId k = counted(code, "Digit", '0', '9', KeyId::digit_0); k != KeyId::none) return k;
  // F1 ... F9 counted; F10, F11 and F12 are among the named keys.
  if (const KeyId k = counted(code, "F", '1', '9', KeyId::f1); k != KeyId::none) return k;
  for (const auto& [name, id] : named) {
    if (name == code) return id;
  }
  return KeyId::none;
}

}  // namespace host

namespace host {

namespace {

// What the layout says a key of the main block (or a key with no code) types: the code
// page's code of its character, the key then named by its letter when it is one, so that the
// key labelled q is Ctrl+Q on any layout. A dead key, or a character the code page lacks,
// types nothing, where without Ctrl or Alt (or with both, as AltGr) the key would otherwise
// go by its US meaning.
void take_layouts_character(std::string_view key, DesktopKey& desktop) {
  if (desktop.key != KeyId::none && !in_main_block(desktop.key)) return;
  const std::optional<char32_t> character = only_character(key);
  const std::optional<std::uint8_t> typed =
      character ? code_page_437_code(*character) : std::nullopt;
  if (!typed) {
    const bool says_other = (character && *character >= 128) || key == "Dead";
    if (says_other && desktop.ctrl == desktop.alt) desktop.key = KeyId::none;
    return;
  }
  desktop.text = *typed;
  const char lower = platform::ascii_lower(static_cast<char>(*typed));
  if (lower >= 'a' && lower <= 'z') desktop.key = key_after(KeyId::a, lower - 'a');
  if (desktop.key == KeyId::none && *typed == ' ') desktop.key = KeyId::space;
}

}  // namespace

KeyEvent key_event_from_dom(std::string_view code, std::string_view key, int flags,
                            double time_ms) {
  KeyEvent event;
  DesktopKey& desktop = event.key;
  desktop.key = key_id_from_dom_code(code);
  // A key with no code (a soft keyboard's) is named by its key: "Enter", "Backspace", ...
  if (desktop.key == KeyId::none && code.empty()) desktop.key = key_id_from_dom_code(key);
  desktop.shift = (flags & dom_event::shift) != 0;
  desktop.ctrl = (flags & dom_event::ctrl) != 0;
  desktop.alt = (flags & dom_event::alt) != 0;
  take_layouts_character(key, desktop);
  desktop.caps_lock = (flags & dom_event::caps_lock) != 0;
  desktop.num_lock = (flags & dom_event::num_lock) != 0;
  event.down = (flags & dom_event::key_down) != 0;
  event.repeat = (flags & dom_event::repeat) != 0;
  event.time_ms = time_ms;
  return event;
}

}  // namespace host

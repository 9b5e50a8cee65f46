// The web page's keys: KeyboardEvent.code names mapped to key ids, and through the BIOS table
// to what the program receives.
#include <gtest/gtest.h>

#include <string>

#include "host/bios_keys.h"
#include "host/web/dom_key_ids.h"

namespace host {
namespace {

// The match is exact and minds case: a code with a letter too many, a lower-case letter or a
// trailing space gives none, as does a number just outside F1 to F12.
TEST(DomKeyIds, CodesNameTheKeysOfAUsKeyboard) {
  struct Case {
    const char* code;
    KeyId id;
  };
  const Case cases[] = {
      {"KeyA", KeyId::a},
      {"KeyZ", KeyId::z},
      {"Digit0", KeyId::digit_0},
      {"Digit9", KeyId::digit_9},
      {"F1", KeyId::f1},
      {"F9", KeyId::f9},
      {"F10", KeyId::f10},
      {"F11", KeyId::f11},
      {"F12", KeyId::f12},
      {"Minus", KeyId::minus},
      {"Equal", KeyId::equals},
      {"Quote", KeyId::apostrophe},
      {"Backquote", KeyId::backquote},
      {"Enter", KeyId::enter},
      {"NumpadEnter", KeyId::keypad_enter},
      {"Numpad0", KeyId::keypad_0},
      {"Numpad9", KeyId::keypad_9},
      {"NumpadDecimal", KeyId::keypad_period},
      {"ArrowLeft", KeyId::left},
      {"ArrowDown", KeyId::down},
      {"PageUp", KeyId::page_up},
      {"Delete", KeyId::del},
      {"ShiftLeft", KeyId::left_shift},
      {"ShiftRight", KeyId::right_shift},
      {"ControlLeft", KeyId::left_ctrl},
      {"NumLock", KeyId::num_lock},
      {"Pause", KeyId::pause},
      // Not keys, or keys a PC does not have.
      {"Key", KeyId::none},
      {"KeyAB", KeyId::none},
      {"Keya", KeyId::none},
      {"Digit", KeyId::none},
      {"F0", KeyId::none},
      {"F13", KeyId::none},
      {"F1 ", KeyId::none},
      {"MetaLeft", KeyId::none},
      {"NumpadEqual", KeyId::none},
      {"", KeyId::none},
  };
  for (const Case& c : cases) {
    // The quotes in the message make an empty code or a trailing space visible.
    EXPECT_EQ(key_id_from_dom_code(c.code), c.id) << "code \"" << c.code << "\"";
  }
}

// Runs both steps in a row, code to key id and then key id with modifiers to the BIOS action, so a
// row fails if either table is wrong.
TEST(DomKeyIds, KeysReachTheProgramAsThePcGivesThem) {
  using platform::Key;
  struct Case {
    const char* code;
    bool shift;
    bool ctrl;
    Key key;
  };
  // Ctrl with G gives 7 because G is the seventh letter. Extended keys carry scan codes: Numpad9
  // gives 73, Page Up, as no row turns NumLock on.
  const Case cases[] = {
      {"KeyG", false, false, Key::ordinary('g')},   {"KeyG", true, false, Key::ordinary('G')},
      {"KeyG", false, true, Key::ordinary(7)},      {"Digit2", true, false, Key::ordinary('@')},
      {"Slash", true, false, Key::ordinary('?')},   {"ArrowRight", false, false, Key::extended(77)},
      {"Numpad9", false, false, Key::extended(73)}, {"F1", false, false, Key::extended(59)},
      {"Escape", false, false, Key::ordinary(27)},
  };
  for (const Case& c : cases) {
    // A fresh key for each row keeps modifiers from carrying over; fields not set below stay at
    // their defaults.
    DesktopKey key;
    key.key = key_id_from_dom_code(c.code);
    key.shift = c.shift;
    key.ctrl = c.ctrl;
    const std::optional<BiosAction> action = bios_action(key);
    // An empty action must end the test here, since the lines below dereference it.
    ASSERT_TRUE(action) << c.code;
    EXPECT_EQ(action->kind, BiosAction::Kind::key) << c.code;
    EXPECT_EQ(action->key, c.key) << c.code << " shift " << c.shift << " ctrl " << c.ctrl;
  }
}

}  // namespace
}  // namespace host

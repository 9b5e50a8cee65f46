// The Session every front-end shares: the double left Shift's table, desktop keys from the
// window and the page to what the program reads, the Num Lock correction, and the recording
// of what the program read.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/double_shift.h"
#include "host/key_script.h"
#include "host/session.h"
#include "host/web/dom_key_ids.h"
#include "host/window/sdl_key_ids.h"
#include "platform/file_descriptor.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace host {
namespace {

using platform::Key;

TEST(DoubleShift, EveryRowOfTheTable) {
  using S = ShiftState;
  using E = ShiftEvent;
  struct Row {
    S from;
    E event;
    S to;
    bool capture;
  };
  const Row rows[] = {
      {S::idle, E::left_shift_down, S::first_down, false},
      {S::idle, E::left_shift_up, S::idle, false},
      {S::idle, E::left_shift_up_late, S::idle, false},
      {S::idle, E::other_key, S::idle, false},
      {S::first_down, E::left_shift_down, S::first_down, false},
      {S::first_down, E::left_shift_up, S::first_up, false},
      {S::first_down, E::left_shift_up_late, S::first_up, false},
      {S::first_down, E::other_key, S::idle, false},
      {S::first_up, E::left_shift_down, S::second_down, false},
      {S::first_up, E::left_shift_up, S::first_up, false},
      {S::first_up, E::left_shift_up_late, S::first_up, false},
      {S::first_up, E::other_key, S::idle, false},
      {S::second_down, E::left_shift_down, S::second_down, false},
      {S::second_down, E::left_shift_up, S::idle, true},
      {S::second_down, E::left_shift_up_late, S::first_up, false},
      {S::second_down, E::other_key, S::idle, false},
  };
  for (const Row& row : rows) {
    const ShiftStep step = next_shift_step(row.from, row.event);
    EXPECT_EQ(step, (ShiftStep{row.to, row.capture}))
        << "from " << int(row.from) << " on " << int(row.event);
  }
}

class CountingStore : public CaptureStore {
 public:
  CaptureResult store(const CaptureContent&) override {
    ++stored;
    return {"SNAP0001.SCR", "", {"SNAP0001.SCR", "SNAP0001.PNG"}};
  }
  int stored = 0;
};

// A Session whose front-end is the test: it hands in key events and reads what the program
// would read.
class TestSession : public Session {
 public:
  TestSession(CountingStore& store, Trace& trace) : Session(KeyScript(), store, trace) {}
  using Session::feed_script;
  using Session::key_event;
};

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() { session.feed_script(port); }

  bool send(const KeyEvent& event) { return session.key_event(port, event); }
  // A key pressed and released.
  std::optional<Key> type(KeyEvent event) {
    event.down = true;
    send(event);
    event.down = false;
    send(event);
    return machine.take_key();
  }
  // The left Shift alone, at a time.
  void left_shift(double at_ms) {
    KeyEvent event;
    event.key.key = KeyId::left_shift;
    event.time_ms = at_ms;
    event.key.shift = true;
    send(event);
    event.down = false;
    event.key.shift = false;
    send(event);
  }
  // Whether a keyboard check now makes a capture.
  bool captures() {
    const int before = store.stored;
    session.on_keyboard_check(port);
    return store.stored > before;
  }

  CountingStore store;
  Trace trace;
  TestSession session{store, trace};
  platform::Machine machine{platform::MachineConfig{}, session};
  platform::HostPort& port = machine.host_port();
};

// A US keyboard's printable keys, written out here as an independent oracle: SDL's key code
// (the character, for these keys), the page's KeyboardEvent.code, and the characters the key
// types alone and with Shift.
struct UsKey {
  int sdl;
  const char* code;
  char plain;
  char shifted;
};
std::vector<UsKey> us_keyboard() {
  std::vector<UsKey> keys;
  static const std::string letter_codes[26] = {
      "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI",
      "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR",
      "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
  for (int i = 0; i < 26; ++i) {
    keys.push_back(
        {'a' + i, letter_codes[i].c_str(), static_cast<char>('a' + i), static_cast<char>('A' + i)});
  }
  static const std::string digit_codes[10] = {"Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
                                              "Digit5", "Digit6", "Digit7", "Digit8", "Digit9"};
  const char* shifted_digits = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i) {
    keys.push_back(
        {'0' + i, digit_codes[i].c_str(), static_cast<char>('0' + i), shifted_digits[i]});
  }
  const UsKey signs[] = {
      {'-', "Minus", '-', '_'},       {'=', "Equal", '=', '+'},
      {'[', "BracketLeft", '[', '{'}, {']', "BracketRight", ']', '}'},
      {'\\', "Backslash", '\\', '|'}, {';', "Semicolon", ';', ':'},
      {'\'', "Quote", '\'', '"'},     {',', "Comma", ',', '<'},
      {'.', "Period", '.', '>'},      {'/', "Slash", '/', '?'},
      {'`', "Backquote", '`', '~'},   {' ', "Space", ' ', ' '},
  };
  keys.insert(keys.end(), std::begin(signs), std::end(signs));
  return keys;
}

TEST_F(SessionTest, EveryPrintableUsKeyTypesTheSameThroughTheWindowAndThePage) {
  for (const UsKey& us : us_keyboard()) {
    for (const bool shift : {false, true}) {
      const char expected = shift ? us.shifted : us.plain;
      SCOPED_TRACE(std::string("key '") + us.plain + "'" + (shift ? " with Shift" : ""));

      SDL_KeyboardEvent sdl{};
      sdl.type = SDL_KEYDOWN;
      sdl.keysym.sym = us.sdl;
      sdl.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
      EXPECT_EQ(type(key_event_from_sdl(sdl)), Key::ordinary(static_cast<std::uint8_t>(expected)))
          << "through the window";

      // The browser says what the key types in the layout: on a US one, the same character.
      const int flags = dom_event::key_down | (shift ? dom_event::shift : 0);
      const std::string key(1, expected);
      EXPECT_EQ(type(key_event_from_dom(us.code, key, flags, 0)),
                Key::ordinary(static_cast<std::uint8_t>(expected)))
          << "through the page";
    }
  }
  EXPECT_TRUE(port.keyboard_idle());
}

TEST_F(SessionTest, ThePageTypesWhatTheLayoutSaysAndMovesByPosition) {
  struct Case {
    const char* code;
    const char* key;
    int flags;
    Key expected;
  };
  using namespace dom_event;
  const Case cases[] = {
      // A French keyboard: the key where a US one has q says a, and so on.
      {"KeyQ", "a", key_down, Key::ordinary('a')},
      {"KeyA", "q", key_down, Key::ordinary('q')},
      {"KeyZ", "w", key_down, Key::ordinary('w')},
      {"Semicolon", "m", key_down, Key::ordinary('m')},
      {"Digit1", "&", key_down, Key::ordinary('&')},
      {"Digit1", "1", key_down | shift, Key::ordinary('1')},
      // Ctrl and Alt with a letter go by the letter the key says.
      {"KeyQ", "a", key_down | ctrl, Key::ordinary(1)},
      {"KeyQ", "a", key_down | alt, Key::extended(platform::scan::letters[0])},
      // AltGr, reported as Ctrl and Alt together, types its sign.
      {"Digit0", "@", key_down | ctrl | alt, Key::ordinary('@')},
      // Arrows and the keypad go by where they are, the keypad by Num Lock.
      {"ArrowUp", "ArrowUp", key_down, Key::extended(platform::scan::up)},
      {"Numpad8", "8", key_down | num_lock, Key::ordinary('8')},
      {"Numpad8", "ArrowUp", key_down, Key::extended(platform::scan::up)},
      // A soft keyboard gives no code.
      {"", "x", key_down, Key::ordinary('x')},
      {"", "Enter", key_down, Key::ordinary(13)},
      {"", "Backspace", key_down, Key::ordinary(8)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(type(key_event_from_dom(c.code, c.key, c.flags, 0)), c.expected)
        << c.code << " \"" << c.key << "\" flags " << c.flags;
  }
}

TEST_F(SessionTest, TwoLeftShiftsAloneWithinASecondCapture) {
  left_shift(0);
  left_shift(900);
  EXPECT_TRUE(captures());
  // The second too late; a third soon after it pairs with it.
  left_shift(5000);
  left_shift(6100);
  EXPECT_FALSE(captures());
  left_shift(6500);
  EXPECT_TRUE(captures());
  // Shift used with a key is no Shift alone.
  KeyEvent shifted_g;
  shifted_g.key.key = KeyId::g;
  shifted_g.key.shift = true;
  left_shift(8000);
  EXPECT_EQ(type(shifted_g), Key::ordinary('G'));
  left_shift(8100);
  EXPECT_FALSE(captures());
  // A held Shift's repeats are no second press.
  KeyEvent held;
  held.key.key = KeyId::left_shift;
  held.time_ms = 20000;
  send(held);
  held.repeat = true;
  send(held);
  held.repeat = false;
  held.down = false;
  send(held);
  EXPECT_FALSE(captures());
}

TEST_F(SessionTest, AKeyAfterACaptureReachesTheProgramOnlyOnceTheCaptureIsMade) {
  left_shift(0);
  left_shift(100);
  KeyEvent g;
  g.key.key = KeyId::g;
  g.time_ms = 150;
  EXPECT_FALSE(send(g)) << "the key went ahead of the capture";
  g.down = false;
  send(g);
  EXPECT_TRUE(port.keyboard_idle());
  EXPECT_TRUE(captures());
  EXPECT_EQ(machine.take_key(), Key::ordinary('g'));
}

TEST_F(SessionTest, CtrlNumLockPausesAndTheDesktopsNumLockToggleIsUndone) {
  KeyEvent pause;
  pause.key.key = KeyId::num_lock;
  pause.key.ctrl = true;
  EXPECT_TRUE(send(pause));
  EXPECT_TRUE(machine.keyboard().paused());
  machine.keyboard().resume();
  // The desktop turned its Num Lock on; the PC's stays off, so the keypad still moves.
  KeyEvent keypad_up;
  keypad_up.key.key = KeyId::keypad_8;
  keypad_up.key.num_lock = true;
  EXPECT_EQ(type(keypad_up), Key::extended(platform::scan::up));
  // A held Ctrl+NumLock pauses once.
  pause.repeat = true;
  EXPECT_FALSE(send(pause));
  EXPECT_FALSE(machine.keyboard().paused());
}

TEST_F(SessionTest, LiveKeysWaitBehindTheKeyScript) {
  CountingStore store;
  Trace trace;
  ScriptKey x{ScriptKey::Kind::key, Key::ordinary('x')};
  class ScriptedSession : public Session {
   public:
    using Session::feed_script;
    using Session::key_event;
    using Session::Session;
  } scripted(KeyScript({{x, 2}}), store, trace);
  platform::Machine scripted_machine(platform::MachineConfig{}, scripted);
  platform::HostPort& scripted_port = scripted_machine.host_port();
  KeyEvent live;
  live.key.key = KeyId::y;
  EXPECT_FALSE(scripted.key_event(scripted_port, live));
  EXPECT_TRUE(scripted_port.keyboard_idle());
  EXPECT_TRUE(scripted.feed_script(scripted_port));
  EXPECT_EQ(scripted_machine.take_key(), Key::ordinary('x'));
  EXPECT_TRUE(scripted.feed_script(scripted_port));
  EXPECT_EQ(scripted_machine.take_key(), Key::ordinary('x'));
  // Used up: the key typed meanwhile follows.
  EXPECT_TRUE(scripted.feed_script(scripted_port));
  EXPECT_EQ(scripted_machine.take_key(), Key::ordinary('y'));
}

// Every key a desktop can give, with every modifier, as a recording writes it: the text
// must read back as the same key, or no replay could type it.
TEST(KeyRecording, EveryKeyADesktopGivesIsWrittenSoThatItReadsBack) {
  int keys = 0;
  for (int id = 0; id <= static_cast<int>(KeyId::caps_lock); ++id) {
    for (int modifiers = 0; modifiers < 32; ++modifiers) {
      DesktopKey key;
      key.key = static_cast<KeyId>(id);
      key.shift = modifiers & 1;
      key.ctrl = modifiers & 2;
      key.alt = modifiers & 4;
      key.caps_lock = modifiers & 8;
      key.num_lock = modifiers & 16;
      const std::optional<BiosAction> action = bios_action(key);
      if (!action || action->kind == BiosAction::Kind::fullscreen_toggle) continue;
      ScriptKey script_key{ScriptKey::Kind::key, action->key};
      if (action->kind == BiosAction::Kind::ctrl_break)
        script_key = {ScriptKey::Kind::ctrl_break, {}};
      if (action->kind == BiosAction::Kind::pause) script_key = {ScriptKey::Kind::ctrl_numlock, {}};
      const std::optional<std::string> text = script_text(script_key);
      ASSERT_TRUE(text) << "key " << id << " modifiers " << modifiers;
      const ParsedKeyScript parsed = parse_key_script(*text);
      ASSERT_EQ(parsed.error, "") << *text;
      ASSERT_EQ(parsed.runs.size(), 1u) << *text;
      EXPECT_EQ(parsed.runs[0].key, script_key) << *text;
      EXPECT_EQ(parsed.runs[0].count, 1u) << *text;
      ++keys;
    }
  }
  EXPECT_GT(keys, 1000);
}

TEST(WriteAll, GoesOnAfterASignalAndAShortWriteAndTellsAFullDisk) {
  std::string stored;
  int calls = 0;
  // Interrupted before anything is stored, then two bytes at a time.
  auto interrupted_then_short = [&](const std::uint8_t* at, std::size_t n, std::size_t done) {
    EXPECT_EQ(done, stored.size());
    if (calls++ % 2 == 0) {
      errno = EINTR;
      return ssize_t{-1};
    }
    const std::size_t put = std::min<std::size_t>(n, 2);
    stored.append(reinterpret_cast<const char*>(at), put);
    return static_cast<ssize_t>(put);
  };
  const std::string text = "seven b";
  const platform::WriteResult result =
      platform::write_all_with(interrupted_then_short, text.data(), text.size());
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.written, text.size());
  EXPECT_EQ(stored, text);

  // A write that stores nothing is a full disk, with what was stored before it.
  int full_calls = 0;
  auto fills_up = [&](const std::uint8_t*, std::size_t n, std::size_t) {
    return ssize_t{full_calls++ == 0 ? static_cast<ssize_t>(std::min<std::size_t>(n, 3)) : 0};
  };
  const platform::WriteResult full = platform::write_all_with(fills_up, text.data(), text.size());
  EXPECT_EQ(full.error, ENOSPC);
  EXPECT_EQ(full.written, 3u);

  auto refuses = [](const std::uint8_t*, std::size_t, std::size_t) {
    errno = EBADF;
    return ssize_t{-1};
  };
  EXPECT_EQ(platform::write_all_with(refuses, text.data(), text.size()).error, EBADF);
}

}  // namespace
}  // namespace host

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
#include "tests/support/fourplane_run.h"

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
    std::optional<Key> expected;  // none: the key types nothing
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
      // The capital a layout says with Shift goes by its letter too, from A to Z.
      {"KeyQ", "A", key_down | shift | ctrl, Key::ordinary(1)},
      {"KeyQ", "A", key_down | shift | alt, Key::extended(platform::scan::letters[0])},
      {"KeyW", "Z", key_down | shift | ctrl, Key::ordinary(26)},
      {"KeyW", "Z", key_down | shift | alt, Key::extended(platform::scan::letters[25])},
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
      // A character beyond ASCII types its code in the PC's code page, by the key or alone.
      {"Digit2", "é", key_down, Key::ordinary(130)},
      {"Digit9", "ç", key_down, Key::ordinary(135)},
      {"Quote", "ù", key_down, Key::ordinary(151)},
      {"Digit0", "à", key_down, Key::ordinary(133)},
      {"Digit7", "è", key_down, Key::ordinary(138)},
      {"Backquote", "²", key_down, Key::ordinary(253)},
      {"Minus", "ß", key_down, Key::ordinary(225)},
      {"Semicolon", "ö", key_down, Key::ordinary(148)},
      {"BracketRight", "£", key_down | shift, Key::ordinary(156)},
      {"Equal", "°", key_down | shift, Key::ordinary(248)},
      {"", "ñ", key_down, Key::ordinary(164)},
      // A dead key alone types nothing; the key after it says what the two make.
      {"BracketLeft", "Dead", key_down, std::nullopt},
      {"BracketLeft", "Dead", key_down | shift, std::nullopt},
      {"KeyE", "ê", key_down, Key::ordinary(136)},
      // What the code page lacks types nothing, not the US key's character; the section sign
      // is no Ctrl+U, though the PC shows code 21 so.
      {"KeyE", "€", key_down | ctrl | alt, std::nullopt},
      {"Slash", "§", key_down | shift, std::nullopt},
      {"BracketRight", "¤", key_down | ctrl | alt, std::nullopt},
      {"", "€", key_down, std::nullopt},
      // With Ctrl or Alt alone such a key goes by where it is, as the US key's signs do.
      {"Digit2", "é", key_down | alt, Key::extended(platform::scan::alt_digit(2))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(type(key_event_from_dom(c.code, c.key, c.flags, 0)), c.expected)
        << c.code << " \"" << c.key << "\" flags " << c.flags;
  }
}

// Ctrl with a cursor key gives the PC's own code for the pair where it has one (and the program
// takes it as the key it is not): in the window, on the page, from the keypad without Num Lock.
TEST_F(SessionTest, CtrlWithACursorKeyGivesThePcsCodeForThePair) {
  struct Case {
    SDL_Keycode sdl;
    const char* code;
    std::uint8_t scan;  // with Ctrl
  };
  const Case cases[] = {
      {SDLK_LEFT, "ArrowLeft", 115},
      {SDLK_RIGHT, "ArrowRight", 116},
      {SDLK_END, "End", 117},
      {SDLK_PAGEDOWN, "PageDown", 118},
      {SDLK_HOME, "Home", 119},
      {SDLK_PAGEUP, "PageUp", 132},
      {SDLK_KP_4, "Numpad4", 115},
      {SDLK_KP_9, "Numpad9", 132},
      {SDLK_UP, "ArrowUp", platform::scan::up},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SDL_KeyboardEvent sdl{};
    sdl.type = SDL_KEYDOWN;
    sdl.keysym.sym = c.sdl;
    sdl.keysym.mod = KMOD_LCTRL;
    EXPECT_EQ(type(key_event_from_sdl(sdl)), Key::extended(c.scan)) << "through the window";
    const std::string key = std::string(c.code).starts_with("Numpad") ? "" : c.code;
    EXPECT_EQ(type(key_event_from_dom(c.code, key, dom_event::key_down | dom_event::ctrl, 0)),
              Key::extended(c.scan))
        << "through the page";
  }
}

// The keys that reach the program as NUL and a scan code alone, each through the window, the
// page and a key script, and written back under its own name by a recording. The PC's scan
// codes are written out as the keyboard lays them: its letter rows count on from 16, 30 and
// 44; Alt with the digit row gives 120 on; F1 gives 59 on, Shift, Ctrl and Alt with it 84, 94
// and 104 on.
struct ScanKey {
  int sdl;
  std::string code, key;  // the page's KeyboardEvent.code and .key
  std::string name;       // in a key script
  int flags;              // dom_event's modifier flags
  std::uint8_t scan;
};
std::vector<ScanKey> keys_of_scan_codes() {
  std::vector<ScanKey> keys;
  const std::pair<std::string, int> letter_rows[] = {
      {"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
  for (const auto& [row, first] : letter_rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      const char lower = static_cast<char>(row[i] | 0x20);
      keys.push_back({lower, std::string("Key") + row[i], std::string(1, lower),
                      std::string("Alt+") + row[i], dom_event::alt,
                      static_cast<std::uint8_t>(first + i)});
    }
  }
  const std::string digits = "1234567890";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    keys.push_back({digits[i], std::string("Digit") + digits[i], std::string(1, digits[i]),
                    std::string("Alt+") + digits[i], dom_event::alt,
                    static_cast<std::uint8_t>(120 + i)});
  }
  const std::pair<std::string, int> function_runs[] = {
      {"", 59}, {"Shift+", 84}, {"Ctrl+", 94}, {"Alt+", 104}};
  for (const auto& [prefix, first] : function_runs) {
    const int flags = prefix == "Shift+"  ? dom_event::shift
                      : prefix == "Ctrl+" ? dom_event::ctrl
                      : prefix == "Alt+"  ? dom_event::alt
                                          : 0;
    for (int n = 1; n <= 10; ++n) {
      const std::string f = "F" + std::to_string(n);
      keys.push_back(
          {SDLK_F1 + n - 1, f, f, prefix + f, flags, static_cast<std::uint8_t>(first + n - 1)});
    }
  }
  return keys;
}

TEST_F(SessionTest, EveryKeyOfAScanCodeAloneGivesThePcsCodeEverywhere) {
  for (const ScanKey& k : keys_of_scan_codes()) {
    SCOPED_TRACE(k.name);
    const Key expected = Key::extended(k.scan);
    SDL_KeyboardEvent sdl{};
    sdl.type = SDL_KEYDOWN;
    sdl.keysym.sym = k.sdl;
    sdl.keysym.mod = (k.flags & dom_event::shift ? KMOD_LSHIFT : 0) |
                     (k.flags & dom_event::ctrl ? KMOD_LCTRL : 0) |
                     (k.flags & dom_event::alt ? KMOD_LALT : 0);
    EXPECT_EQ(type(key_event_from_sdl(sdl)), expected) << "through the window";
    EXPECT_EQ(type(key_event_from_dom(k.code, k.key, dom_event::key_down | k.flags, 0)), expected)
        << "through the page";
    const ScriptKey script_key{ScriptKey::Kind::key, expected};
    const ParsedKeyScript parsed = parse_key_script("<" + k.name + ">");
    ASSERT_EQ(parsed.runs.size(), 1u) << parsed.error;
    EXPECT_EQ(parsed.runs[0].key, script_key) << "in a key script";
    EXPECT_EQ(script_text(script_key), "<" + k.name + ">") << "in a recording";
  }
  EXPECT_TRUE(port.keyboard_idle());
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

// What a recording tells its sink, kept for the tests below.
struct ToldRecording {
  std::string written;
  std::string held;
};
ToldRecording told_recording;
void tell_recording(std::string_view written, std::string_view held) {
  told_recording.written += written;
  told_recording.held = held;
}

// A recording's events: a key the program read, or a capture (none).
using RecordedEvent = std::optional<ScriptKey>;
void record(KeyRecording& recording, const RecordedEvent& event) {
  if (event) {
    recording.key(*event);
  } else {
    recording.capture();
  }
}

// The text a recording of these events holds by the end of the run.
std::string recorded_text(const std::vector<RecordedEvent>& events) {
  told_recording = {};
  KeyRecording recording;
  recording.send_to(tell_recording);
  for (const RecordedEvent& event : events) record(recording, event);
  recording.finish();
  return told_recording.written;
}

// The file --record writes; no sink, as the native front-ends have none.
TEST(KeyRecording, ARunLongerThanACountMayBeIsWrittenInCountsAReplayTakes) {
  const ScriptKey right{ScriptKey::Kind::key, Key::extended(platform::scan::right)};
  const ScriptKey g{ScriptKey::Kind::key, Key::ordinary('g')};
  constexpr std::size_t most = largest_repeat_count;
  for (const std::size_t count : {most, most + 1, most + 2, 2 * most + 5}) {
    SCOPED_TRACE(count);
    fourplane_test::Workdir dir;
    {
      KeyRecording recording;
      ASSERT_EQ(recording.open(dir.root() / "recorded.txt", std::nullopt, nullptr), "");
      for (std::size_t i = 0; i < count; ++i) recording.key(right);
      recording.key(g);
      recording.finish();
    }
    const std::string text = fourplane_test::read_file(dir.root() / "recorded.txt");
    const ParsedKeyScript parsed = parse_key_script(text);
    ASSERT_EQ(parsed.error, "") << text;
    ASSERT_EQ(parsed.runs.size(), 2u);
    EXPECT_EQ(parsed.runs[0].key, right);
    EXPECT_EQ(parsed.runs[0].count, count);
    EXPECT_EQ(parsed.runs[1].key, g);
  }
}

// Mid-run, what was written and the run held back make the very text the recording would
// hold had the run ended there: line breaks, counts and captures included.
TEST(KeyRecording, WhatIsHeldBackIsToldAsTheEndWouldWriteIt) {
  using Kind = ScriptKey::Kind;
  const ScriptKey enter{Kind::key, Key::ordinary(13)};
  const ScriptKey right{Kind::key, Key::extended(platform::scan::right)};
  const ScriptKey less{Kind::key, Key::ordinary('<')};
  const ScriptKey pause{Kind::ctrl_numlock, {}};
  std::vector<RecordedEvent> events = {
      enter, enter, ScriptKey{Kind::key, Key::ordinary('p')}, right, right, right, std::nullopt};
  // A line filled nearly to its end, so that a held run goes on the next one.
  for (int i = 0; i < 34; ++i)
    events.push_back(ScriptKey{Kind::key, Key::ordinary(i % 2 ? 'a' : 'b')});
  for (int i = 0; i < 5; ++i) events.push_back(right);
  events.insert(events.end(), {less, less, less, pause, pause, enter, enter, std::nullopt});

  told_recording = {};
  KeyRecording live;
  live.send_to(tell_recording);
  for (std::size_t i = 0; i < events.size(); ++i) {
    record(live, events[i]);
    const ToldRecording mid_run = told_recording;
    const std::string ended = recorded_text({events.begin(), events.begin() + i + 1});
    EXPECT_EQ(mid_run.written + mid_run.held, ended) << "after event " << i;
    told_recording = mid_run;
  }
  live.finish();
  EXPECT_EQ(told_recording.held, "");
  EXPECT_EQ(told_recording.written, recorded_text(events));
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

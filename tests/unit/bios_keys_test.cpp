#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include "host/bios_keys.h"
#include "host/window/sdl_key_ids.h"

namespace host {
namespace {

using platform::Key;
using Kind = BiosAction::Kind;

// The scan codes stand here as bare numbers on purpose: this table is an oracle independent of
// platform/scan_codes.h. Keys are given as SDL key codes so that the window's mapping to key
// ids is checked on the way.
TEST(BiosKeys, DesktopKeysBecomeWhatAPcDelivers) {
  enum Mods { none = 0, shift = 1, ctrl = 2, alt = 4, caps = 8, num = 16 };
  struct Case {
    std::int32_t keycode;
    int mods;
    std::optional<BiosAction> action;
  };
  auto ch = [](std::uint8_t c) { return BiosAction{Kind::key, Key::ordinary(c)}; };
  // The scan codes are the PC keyboard's own numbers, written out on purpose: the test is an
  // oracle for platform/scan_codes.h, not a second user of it.
  auto ext = [](std::uint8_t scan) { return BiosAction{Kind::key, Key::extended(scan)}; };
  const std::vector<Case> cases = {
      {SDLK_g, none, ch('g')},
      {SDLK_g, shift, ch('G')},
      {SDLK_g, caps, ch('G')},
      {SDLK_g, shift | caps, ch('g')},
      {SDLK_a, ctrl, ch(1)},
      {SDLK_z, ctrl, ch(26)},
      {SDLK_g, alt, ext(34)},
      {SDLK_q, alt, ext(16)},
      {SDLK_1, none, ch('1')},
      {SDLK_1, shift, ch('!')},
      {SDLK_1, caps, ch('1')},
      {SDLK_1, alt, ext(120)},
      {SDLK_0, alt, ext(129)},
      {SDLK_SLASH, shift, ch('?')},
      {SDLK_QUOTE, shift, ch('"')},
      {SDLK_BACKQUOTE, shift, ch('~')},
      {SDLK_COMMA, none, ch(',')},
      {SDLK_RETURN, none, ch(13)},
      {SDLK_ESCAPE, none, ch(27)},
      {SDLK_BACKSPACE, none, ch(8)},
      {SDLK_TAB, none, ch(9)},
      {SDLK_TAB, shift, ext(15)},
      {SDLK_SPACE, shift, ch(' ')},
      {SDLK_F1, none, ext(59)},
      {SDLK_F10, none, ext(68)},
      {SDLK_F1, shift, ext(84)},
      {SDLK_F1, alt, ext(104)},
      {SDLK_LEFT, none, ext(75)},
      {SDLK_RIGHT, num, ext(77)},
      {SDLK_UP, none, ext(72)},
      {SDLK_DOWN, none, ext(80)},
      {SDLK_HOME, none, ext(71)},
      {SDLK_END, none, ext(79)},
      {SDLK_PAGEUP, none, ext(73)},
      {SDLK_PAGEDOWN, none, ext(81)},
      {SDLK_INSERT, none, ext(82)},
      {SDLK_DELETE, none, ext(83)},
      {SDLK_KP_7, none, ext(71)},
      {SDLK_KP_4, none, ext(75)},
      {SDLK_KP_3, none, ext(81)},
      {SDLK_KP_0, none, ext(82)},
      {SDLK_KP_PERIOD, none, ext(83)},
      {SDLK_KP_5, none, std::nullopt},
      {SDLK_KP_7, num, ch('7')},
      {SDLK_KP_5, num, ch('5')},
      {SDLK_KP_7, num | shift, ext(71)},
      {SDLK_KP_ENTER, none, ch(13)},
      {SDLK_KP_PLUS, num, ch('+')},
      {SDLK_PAUSE, ctrl, BiosAction{Kind::ctrl_break, {}}},
      {SDLK_SCROLLLOCK, ctrl, BiosAction{Kind::ctrl_break, {}}},
      {SDLK_PAUSE, none, BiosAction{Kind::pause, {}}},
      {SDLK_NUMLOCKCLEAR, ctrl, BiosAction{Kind::pause, {}}},
      {SDLK_RETURN, alt, BiosAction{Kind::fullscreen_toggle, {}}},
      {SDLK_NUMLOCKCLEAR, none, std::nullopt},
      {SDLK_LSHIFT, shift, std::nullopt},
      {SDLK_LCTRL, ctrl, std::nullopt},
      {SDLK_F12, none, std::nullopt},
      {SDLK_1, ctrl, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("key code " + std::to_string(c.keycode) + ", modifiers " + std::to_string(c.mods));
    DesktopKey key;
    key.key = key_id_from_sdl(c.keycode);
    key.shift = c.mods & shift;
    key.ctrl = c.mods & ctrl;
    key.alt = c.mods & alt;
    key.caps_lock = c.mods & caps;
    key.num_lock = c.mods & num;
    EXPECT_EQ(bios_action(key), c.action);
  }
}

}  // namespace
}  // namespace host

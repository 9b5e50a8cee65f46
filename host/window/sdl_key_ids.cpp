/*
 * Translates SDL keyboard events into the program's own KeyEvent. Letters, digits and F1 to F10
 * are worked out from their distance to the first key of their run, and the remaining known keys
 * come from a table searched in order. Nothing is kept between calls, and a key without a match
 * still yields an event, carrying KeyId::none.
 */
#include "host/window/sdl_key_ids.h"

#include <SDL2/SDL_keycode.h>

#include <array>
#include <utility>

namespace host {
namespace {

// The count must follow the rows: too small does not compile, while too large adds zeroed pairs
// that would match SDL's code 0, the unknown key.
constexpr std::array<std::pair<SDL_Keycode, KeyId>, 55> named = {{
    {SDLK_MINUS, KeyId::minus},
    {SDLK_EQUALS, KeyId::equals},
    {SDLK_LEFTBRACKET, KeyId::left_bracket},
    {SDLK_RIGHTBRACKET, KeyId::right_bracket},
    {SDLK_BACKSLASH, KeyId::backslash},
    {SDLK_SEMICOLON, KeyId::semicolon},
    {SDLK_QUOTE, KeyId::apostrophe},
    {SDLK_COMMA, KeyId::comma},
    {SDLK_PERIOD, KeyId::period},
    {SDLK_SLASH, KeyId::slash},
    {SDLK_BACKQUOTE, KeyId::backquote},
    {SDLK_F11, KeyId::f11},
    {SDLK_F12, KeyId::f12},
    {SDLK_RETURN, KeyId::enter},
    {SDLK_ESCAPE, KeyId::escape},
    {SDLK_BACKSPACE, KeyId::backspace},
    {SDLK_TAB, KeyId::tab},
    {SDLK_SPACE, KeyId::space},
    {SDLK_INSERT, KeyId::insert},
    {SDLK_DELETE, KeyId::del},
    {SDLK_HOME, KeyId::home},
    {SDLK_END, KeyId::end},
    {SDLK_PAGEUP, KeyId::page_up},
    {SDLK_PAGEDOWN, KeyId::page_down},
    {SDLK_LEFT, KeyId::left},
    {SDLK_RIGHT, KeyId::right},
    {SDLK_UP, KeyId::up},
    {SDLK_DOWN, KeyId::down},
    {SDLK_KP_0, KeyId::keypad_0},
    {SDLK_KP_1, KeyId::keypad_1},
    {SDLK_KP_2, KeyId::keypad_2},
    {SDLK_KP_3, KeyId::keypad_3},
    {SDLK_KP_4, KeyId::keypad_4},
    {SDLK_KP_5, KeyId::keypad_5},
    {SDLK_KP_6, KeyId::keypad_6},
    {SDLK_KP_7, KeyId::keypad_7},
    {SDLK_KP_8, KeyId::keypad_8},
    {SDLK_KP_9, KeyId::keypad_9},
    {SDLK_KP_PERIOD, KeyId::keypad_period},
    {SDLK_KP_ENTER, KeyId::keypad_enter},
    {SDLK_KP_PLUS, KeyId::keypad_plus},
    {SDLK_KP_MINUS, KeyId::keypad_minus},
    {SDLK_KP_MULTIPLY, KeyId::keypad_multiply},
    {SDLK_KP_DIVIDE, KeyId::keypad_divide},
    {SDLK_NUMLOCKCLEAR, KeyId::num_lock},
    {SDLK_SCROLLLOCK, KeyId::scroll_lock},
    {SDLK_PAUSE, KeyId::pause},
    {SDLK_CANCEL, KeyId::cancel},
    {SDLK_LSHIFT, KeyId::left_shift},
    {SDLK_RSHIFT, KeyId::right_shift},
    {SDLK_LCTRL, KeyId::left_ctrl},
    {SDLK_RCTRL, KeyId::right_ctrl},
    {SDLK_LALT, KeyId::left_alt},
    {SDLK_RALT, KeyId::right_alt},
    {SDLK_CAPSLOCK, KeyId::caps_lock},
}};

}  // namespace

KeyId key_id_from_sdl(std::int32_t k) {
  // SDL numbers these runs without gaps, so SDLK_c is 2 steps after SDLK_a. KeyId must keep the
  // same order within each run.
  if (k >= SDLK_a && k <= SDLK_z) return key_after(KeyId::a, k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return key_after(KeyId::digit_0, k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F10) return key_after(KeyId::f1, k - SDLK_F1);
  for (const auto& [sdl, id] : named) {
    if (sdl == k) return id;
  }
  return KeyId::none;
}

}  // namespace host

namespace host {

KeyEvent key_event_from_sdl(const SDL_KeyboardEvent& key) {
  const Uint16 mod = key.keysym.mod;
  KeyEvent event;
  event.key.key = key_id_from_sdl(key.keysym.sym);
  // KMOD_SHIFT, KMOD_CTRL and KMOD_ALT each cover the left and the right key, so either sets the
  // flag.
  event.key.shift = (mod & KMOD_SHIFT) != 0;
  event.key.ctrl = (mod & KMOD_CTRL) != 0;
  event.key.alt = (mod & KMOD_ALT) != 0;
  // For the two locks the flag tells whether the lock is on, not whether its key is held.
  event.key.caps_lock = (mod & KMOD_CAPS) != 0;
  event.key.num_lock = (mod & KMOD_NUM) != 0;
  event.down = key.type == SDL_KEYDOWN;
  event.repeat = key.repeat != 0;
  // SDL counts milliseconds in 32 bits, so the value wraps after about 49 days.
  event.time_ms = key.timestamp;
  return event;
}

}  // namespace host

#include "host/bios_keys.h"

#include <SDL2/SDL_keycode.h>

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
std::optional<std::pair<char, char>> main_block_character(std::int32_t keycode) {
  constexpr std::string_view unshifted = "1234567890-=[]\\;',./`";
  constexpr std::string_view shifted = "!@#$%^&*()_+{}|:\"<>?~";
  const auto at = keycode >= 0 && keycode < 128 ? unshifted.find(static_cast<char>(keycode))
                                                : std::string_view::npos;
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{unshifted[at], shifted[at]};
}

// The keypad with NumLock off (or Shift held with it on) gives the cursor keys.
std::optional<BiosAction> keypad(std::int32_t keycode, bool digits) {
  struct Pad {
    std::int32_t keycode;
    char digit;
    std::uint8_t scan;  // 0: nothing without NumLock
  };
  static constexpr std::array<Pad, 11> pads = {{
      {SDLK_KP_7, '7', platform::scan::home},
      {SDLK_KP_8, '8', platform::scan::up},
      {SDLK_KP_9, '9', platform::scan::page_up},
      {SDLK_KP_4, '4', platform::scan::left},
      {SDLK_KP_5, '5', 0},
      {SDLK_KP_6, '6', platform::scan::right},
      {SDLK_KP_1, '1', platform::scan::end},
      {SDLK_KP_2, '2', platform::scan::down},
      {SDLK_KP_3, '3', platform::scan::page_down},
      {SDLK_KP_0, '0', platform::scan::insert},
      {SDLK_KP_PERIOD, '.', platform::scan::del},
  }};
  for (const Pad& pad : pads) {
    if (pad.keycode != keycode) continue;
    if (digits) return plain(static_cast<std::uint8_t>(pad.digit));
    if (pad.scan == 0) return std::nullopt;
    return extended(pad.scan);
  }
  switch (keycode) {
    case SDLK_KP_ENTER:
      return plain(13);
    case SDLK_KP_PLUS:
      return plain('+');
    case SDLK_KP_MINUS:
      return plain('-');
    case SDLK_KP_MULTIPLY:
      return plain('*');
    case SDLK_KP_DIVIDE:
      return plain('/');
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<BiosAction> bios_action(const DesktopKey& key) {
  const std::int32_t k = key.keycode;

  if ((k == SDLK_PAUSE || k == SDLK_SCROLLLOCK || k == SDLK_CANCEL) && key.ctrl) {
    return BiosAction{BiosAction::Kind::ctrl_break, {}};
  }
  if (k == SDLK_PAUSE || (k == SDLK_NUMLOCKCLEAR && key.ctrl)) {
    return BiosAction{BiosAction::Kind::pause, {}};
  }
  if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && key.alt) {
    return BiosAction{BiosAction::Kind::fullscreen_toggle, {}};
  }

  if (k >= SDLK_a && k <= SDLK_z) {
    const int letter = k - SDLK_a;
    if (key.alt) return extended(platform::scan::letters[letter]);
    if (key.ctrl) return plain(static_cast<std::uint8_t>(letter + 1));
    const bool upper = key.shift != key.caps_lock;
    return plain(static_cast<std::uint8_t>((upper ? 'A' : 'a') + letter));
  }
  if (const auto character = main_block_character(k)) {
    if (key.alt) {
      if (k >= SDLK_1 && k <= SDLK_9) return extended(static_cast<std::uint8_t>(120 + k - SDLK_1));
      if (k == SDLK_0) return extended(129);
      return std::nullopt;
    }
    if (key.ctrl) return std::nullopt;
    return plain(static_cast<std::uint8_t>(key.shift ? character->second : character->first));
  }
  if (k >= SDLK_F1 && k <= SDLK_F10) {
    const int n = k - SDLK_F1;
    const int base = key.alt ? 104 : key.ctrl ? 94 : key.shift ? 84 : platform::scan::f1;
    return extended(static_cast<std::uint8_t>(base + n));
  }
  if (auto pad = keypad(k, key.num_lock != key.shift)) return pad;

  switch (k) {
    case SDLK_RETURN:
      return plain(key.ctrl ? 10 : 13);
    case SDLK_ESCAPE:
      return plain(27);
    case SDLK_BACKSPACE:
      return plain(key.ctrl ? 127 : 8);
    case SDLK_TAB:
      return key.shift ? extended(15) : plain(9);
    case SDLK_SPACE:
      return plain(32);
    case SDLK_HOME:
      return extended(platform::scan::home);
    case SDLK_UP:
      return extended(platform::scan::up);
    case SDLK_PAGEUP:
      return extended(platform::scan::page_up);
    case SDLK_LEFT:
      return extended(platform::scan::left);
    case SDLK_RIGHT:
      return extended(platform::scan::right);
    case SDLK_END:
      return extended(platform::scan::end);
    case SDLK_DOWN:
      return extended(platform::scan::down);
    case SDLK_PAGEDOWN:
      return extended(platform::scan::page_down);
    case SDLK_INSERT:
      return extended(platform::scan::insert);
    case SDLK_DELETE:
      return extended(platform::scan::del);
    default:
      return std::nullopt;
  }
}

}  // namespace host

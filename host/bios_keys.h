#pragma once
#include <cstdint>
#include <optional>

#include "host/key_id.h"
#include "platform/keyboard.h"

namespace host {

// A key pressed on the desktop keyboard, as a front-end reports it: which key, and the state
// of the modifiers at that moment.
struct DesktopKey {
  KeyId key = KeyId::none;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// What a PC keyboard with its BIOS makes of that key.
struct BiosAction {
  enum class Kind { key, ctrl_break, pause, fullscreen_toggle };
  Kind kind = Kind::key;
  platform::Key key;
  friend bool operator==(const BiosAction&, const BiosAction&) = default;
};

// US layout, as a PC's BIOS delivers it: characters with Shift and Caps Lock, Ctrl+letter
// as 1 to 26, Alt+letter and the function, cursor and editing keys as NUL and a scan code,
// the keypad by NumLock. Modifier keys alone and keys a PC does not have give nothing.
std::optional<BiosAction> bios_action(const DesktopKey& key);

}  // namespace host

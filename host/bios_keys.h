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
  // The character the user's layout gives for a key of the main block with these modifiers,
  // as the PC's code page has it (32 to 126 as in ASCII, 128 to 255 above), when the
  // front-end knows it (0: the US layout's, from key). A soft keyboard may give only this,
  // with key none.
  std::uint8_t text = 0;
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

// A PC keyboard with a US layout, as its BIOS delivers keys, unless the front-end says what
// the user's layout types (text): characters with Shift and Caps Lock, Ctrl+letter
// as 1 to 26, Alt+letter and the function, cursor and editing keys as NUL and a scan code,
// the keypad by NumLock. Modifier keys alone and keys a PC does not have give nothing.
std::optional<BiosAction> bios_action(const DesktopKey& key);

}  // namespace host

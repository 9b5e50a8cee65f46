#pragma once
#include <string_view>

#include "host/key_event.h"
#include "host/key_id.h"

namespace host {

// The key a browser's KeyboardEvent.code names ("KeyA", "Digit1", "ArrowLeft", "Numpad7",
// ...). The code names where the key sits on a US keyboard, whatever the layout, as a PC's
// scan code does. KeyId::none for keys a PC keyboard does not have.
KeyId key_id_from_dom_code(std::string_view code);

// The bits the page reports a KeyboardEvent's state in, beside its code and key; the page
// is told them at start (see page_host.cpp), so they have this one home.
namespace dom_event {
inline constexpr int key_down = 1 << 0;
inline constexpr int repeat = 1 << 1;
inline constexpr int shift = 1 << 2;
inline constexpr int ctrl = 1 << 3;
inline constexpr int alt = 1 << 4;
inline constexpr int caps_lock = 1 << 5;
inline constexpr int num_lock = 1 << 6;
}  // namespace dom_event

// A KeyboardEvent as every front-end reports keys. Arrows, the keypad and the editing keys go
// by where they are (code); a letter or sign by what the user's layout says it is (key), as
// the window does, so that the key labelled q types q and Ctrl+Q is Ctrl+Q on any layout. A
// soft keyboard's event, which has no code, goes by its key alone.
KeyEvent key_event_from_dom(std::string_view code, std::string_view key, int flags, double time_ms);

}  // namespace host

#pragma once
#include <string_view>

#include "host/key_id.h"

namespace host {

// The key a browser's KeyboardEvent.code names ("KeyA", "Digit1", "ArrowLeft", "Numpad7",
// ...). The code names where the key sits on a US keyboard, whatever the layout, as a PC's
// scan code does. KeyId::none for keys a PC keyboard does not have.
KeyId key_id_from_dom_code(std::string_view code);

}  // namespace host

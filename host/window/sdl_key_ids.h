#pragma once
#include <SDL2/SDL_events.h>

#include <cstdint>

#include "host/key_event.h"
#include "host/key_id.h"

namespace host {

// The key an SDL key code names; KeyId::none for keys a PC keyboard does not have. SDL's key
// codes follow the user's layout, so a letter is the letter the key says.
KeyId key_id_from_sdl(std::int32_t sdl_keycode);

// An SDL key event as every front-end reports keys.
KeyEvent key_event_from_sdl(const SDL_KeyboardEvent& key);

}  // namespace host

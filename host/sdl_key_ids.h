#pragma once
#include <cstdint>

#include "host/key_id.h"

namespace host {

// The key an SDL key code names; KeyId::none for keys a PC keyboard does not have.
KeyId key_id_from_sdl(std::int32_t sdl_keycode);

}  // namespace host

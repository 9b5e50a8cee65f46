#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/scan_codes.h"

namespace services {

// The extended keys' scan codes, as the keyboard services hand them to the program.
namespace scan = platform::scan;

// The way each movement key of the keypad points, one step across (dx) and down (dy), in the
// order the movement tables test them. The main screen and ZOOM Edit Mode scale the steps.
struct KeypadDirection {
  std::uint8_t scan_code;
  int dx;
  int dy;
};
inline constexpr std::array<KeypadDirection, 8> keypad_directions = {{
    {scan::left, -1, 0},
    {scan::right, 1, 0},
    {scan::up, 0, -1},
    {scan::down, 0, 1},
    {scan::home, -1, -1},
    {scan::end, -1, 1},
    {scan::page_up, 1, -1},
    {scan::page_down, 1, 1},
}};

// The direction a movement key points, or nothing for any other scan code.
inline const KeypadDirection* keypad_direction(std::uint8_t scan_code) {
  for (const KeypadDirection& d : keypad_directions) {
    if (d.scan_code == scan_code) return &d;
  }
  return nullptr;
}

// A letter command is matched by two one-character keys, its lower- and upper-case letter.
bool is_letter_key(const std::string& key, char lower_case_letter);

}  // namespace services

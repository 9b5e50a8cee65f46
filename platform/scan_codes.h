#pragma once
#include <array>
#include <cstdint>

namespace platform {

// The PC keyboard's scan codes that the BIOS hands over with character 0 for extended keys.
// The keypad's cursor keys give these with NumLock off, as do the grey cursor keys.
namespace scan {
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
// F1 is 59, F10 is 68.
inline constexpr std::uint8_t f1 = 59;
constexpr std::uint8_t function_key(int n) {
  return static_cast<std::uint8_t>(f1 + n - 1);
}

// Shift, Ctrl and Alt give F1 to F10 runs of their own, from these.
inline constexpr std::uint8_t shift_f1 = 84;
inline constexpr std::uint8_t ctrl_f1 = 94;
inline constexpr std::uint8_t alt_f1 = 104;
inline constexpr std::uint8_t shift_tab = 15;
// Ctrl with the cursor keys that have a code of their own (Ctrl with Up, Down, Ins or Del gives
// nothing).
inline constexpr std::uint8_t ctrl_left = 115;
inline constexpr std::uint8_t ctrl_right = 116;
inline constexpr std::uint8_t ctrl_end = 117;
inline constexpr std::uint8_t ctrl_page_down = 118;
inline constexpr std::uint8_t ctrl_home = 119;
inline constexpr std::uint8_t ctrl_page_up = 132;
// Alt with the digit row: 1 to 9 give 120 to 128, and 0 gives 129.
constexpr std::uint8_t alt_digit(int digit) {
  return static_cast<std::uint8_t>(digit == 0 ? 129 : 119 + digit);
}

// The letter keys A to Z in alphabetical order, which Alt+letter delivers.
inline constexpr std::array<std::uint8_t, 26> letters = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                         36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                         31, 20, 22, 47, 17, 45, 21, 44};
}  // namespace scan

}  // namespace platform

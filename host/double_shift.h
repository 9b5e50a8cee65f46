#pragma once
#include <cstdint>

namespace host {

// The screen capture's trigger: the left Shift key pressed and released alone twice, with no
// other key between and, live, the second release within double_shift_ms of the first. A
// pure table, so that every front-end goes through the same rule and its test can list
// every row.
inline constexpr double double_shift_ms = 1000;

enum class ShiftState : std::uint8_t {
  idle,
  first_down,   // the left Shift is held, alone so far
  first_up,     // released alone once
  second_down,  // held alone again
};

enum class ShiftEvent : std::uint8_t {
  left_shift_down,     // pressed (a held key's repeats are no new press)
  left_shift_up,       // released
  left_shift_up_late,  // released more than double_shift_ms after the first release
  other_key,           // any other key pressed, a modifier or a button included
};

struct ShiftStep {
  ShiftState next = ShiftState::idle;
  bool capture = false;
  friend bool operator==(const ShiftStep&, const ShiftStep&) = default;
};

constexpr ShiftStep next_shift_step(ShiftState state, ShiftEvent event) {
  using S = ShiftState;
  using E = ShiftEvent;
  if (event == E::other_key) return {S::idle};
  switch (state) {
    case S::idle:
      return {event == E::left_shift_down ? S::first_down : S::idle};
    case S::first_down:
      return {event == E::left_shift_down ? S::first_down : S::first_up};
    case S::first_up:
      return {event == E::left_shift_down ? S::second_down : S::first_up};
    case S::second_down:
      if (event == E::left_shift_down) return {S::second_down};
      // Too slow: this release is a first one again.
      if (event == E::left_shift_up_late) return {S::first_up};
      return {S::idle, true};
  }
  return {S::idle};
}

}  // namespace host

#pragma once

namespace host {

// The PC speaker's bell as every front-end sounds it: a square tone.
namespace bell_tone {
inline constexpr int frequency_hz = 900;
// It lasts a third of a second: 1 / length_divisor s.
inline constexpr int length_divisor = 3;
}  // namespace bell_tone

}  // namespace host

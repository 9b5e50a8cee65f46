#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace platform {

// A key as the BIOS delivers it: an ordinary character, or (character 0) an extended key
// given by its scan code.
struct Key {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;

  static constexpr Key ordinary(std::uint8_t c) { return {c, 0}; }
  static constexpr Key extended(std::uint8_t scan_code) { return {0, scan_code}; }
  bool is_extended() const { return character == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

// The BIOS keyboard: a small queue of keys plus the two keys the BIOS acts on itself,
// Ctrl+Break (a break flag) and Ctrl+NumLock (a pause until the next key).
class Keyboard {
 public:
  static constexpr std::size_t queue_capacity = 15;  // the BIOS buffer; more keys are lost

  // False when the buffer is full: the key is lost.
  bool push(Key key);
  std::optional<Key> pop();
  bool empty() const { return queue_.empty(); }
  void clear() { queue_.clear(); }

  void press_break() { break_pending_ = true; }
  bool break_pending() const { return break_pending_; }
  // True once for each Ctrl+Break.
  bool take_break();

  void press_pause() { paused_ = true; }
  bool paused() const { return paused_; }
  void resume() { paused_ = false; }

 private:
  std::deque<Key> queue_;
  bool break_pending_ = false;
  bool paused_ = false;
};

}  // namespace platform

/*
 * Hands keys out in the order they came; a break is a flag beside the queue, so presses before a
 * take merge into one.
 */
#include "platform/keyboard.h"

namespace platform {

bool Keyboard::push(Key key) {
  if (queue_.size() >= queue_capacity) return false;
  queue_.push_back(key);
  return true;
}

std::optional<Key> Keyboard::pop() {
  if (queue_.empty()) return std::nullopt;
  const Key key = queue_.front();
  queue_.pop_front();
  return key;
}

bool Keyboard::take_break() {
  const bool pending = break_pending_;
  break_pending_ = false;
  return pending;
}

}  // namespace platform

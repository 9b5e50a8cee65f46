#include "platform/keyboard.h"

namespace platform {

void Keyboard::push(Key key) {
  if (queue_.size() < queue_capacity) queue_.push_back(key);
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

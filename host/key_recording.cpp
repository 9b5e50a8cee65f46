#include "host/key_recording.h"

#include <algorithm>
#include <string>

namespace host {
namespace {

// Lines are broken where a reader looks for them, and before they grow long; a script
// ignores line breaks, so they change nothing.
constexpr std::size_t line_width = 72;

bool is_enter(const ScriptKey& key) {
  return key == ScriptKey{ScriptKey::Kind::key, platform::Key::ordinary(13)};
}

// The script text of count presses of one key: counted where that reads better, repeated
// where it must be.
std::string run_text(std::string text, std::size_t count) {
  // < and > cannot be counted, as <<*3> or <>*3> would read otherwise.
  const bool named = text.size() > 2 && text.front() == '<';
  const bool countable = named || (text != "<<" && text != ">" && text.size() == 1);
  if (count > 2 && countable) {
    if (!named) text = "<" + text + ">";
    text.insert(text.size() - 1, "*" + std::to_string(count));
    return text;
  }
  std::string repeated;
  for (std::size_t i = 0; i < count; ++i) repeated += text;
  return repeated;
}

// Text as it lands on a line that has column characters already: on a new line when it would
// make this one too long, and ending its line when line_ends.
struct Placed {
  std::string text;
  std::size_t column;
};
Placed place(std::string_view text, bool line_ends, std::size_t column) {
  Placed placed{"", column};
  if (column > 0 && column + text.size() > line_width) {
    placed.text = "\n";
    placed.column = 0;
  }
  placed.text.append(text);
  placed.column += text.size();
  if (line_ends) {
    placed.text.append("\n");
    placed.column = 0;
  }
  return placed;
}

}  // namespace

void KeyRecording::key(const ScriptKey& key) {
  // Enter ends a line of the script, as it ends a typed line.
  if (held_ && *held_ == key && !is_enter(key)) {
    ++held_count_;
  } else {
    write_held();
    held_ = key;
    held_count_ = 1;
  }
  tell_sink();
}

void KeyRecording::capture() {
  write_held();
  write("<LShift><LShift>", true);
  tell_sink();
}

void KeyRecording::finish() {
  write_held();
  tell_sink();
}

// The held run as the script writes it, in counts that a replay takes: a longer run in
// pieces of the most a count may be.
std::vector<std::string> KeyRecording::held_pieces() const {
  std::vector<std::string> pieces;
  if (!held_) return pieces;
  const std::optional<std::string> text = script_text(*held_);
  if (!text) return pieces;
  for (std::size_t left = held_count_; left > 0;) {
    const std::size_t count = std::min<std::size_t>(left, largest_repeat_count);
    pieces.push_back(run_text(*text, count));
    left -= count;
  }
  return pieces;
}

std::string KeyRecording::held_text() const {
  std::string text;
  std::size_t column = column_;
  for (const std::string& piece : held_pieces()) {
    Placed placed = place(piece, is_enter(*held_), column);
    text += placed.text;
    column = placed.column;
  }
  return text;
}

void KeyRecording::write_held() {
  for (const std::string& piece : held_pieces()) write(piece, is_enter(*held_));
  held_.reset();
}

void KeyRecording::write(std::string_view text, bool line_ends) {
  const Placed placed = place(text, line_ends, column_);
  column_ = placed.column;
  if (sink_) unsent_ += placed.text;
  file_.write(placed.text);
}

void KeyRecording::tell_sink() {
  if (!sink_) return;
  sink_(unsent_, held_text());
  unsent_.clear();
}

}  // namespace host

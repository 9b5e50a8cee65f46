#include "host/key_recording.h"

#include <string>

namespace host {
namespace {

// Lines are broken where a reader looks for them, and before they grow long; a script
// ignores line breaks, so they change nothing.
constexpr std::size_t line_width = 72;

}  // namespace

void KeyRecording::key(const ScriptKey& key) {
  // Enter ends a line of the script, as it ends a typed line.
  const bool enter = key == ScriptKey{ScriptKey::Kind::key, platform::Key::ordinary(13)};
  if (held_ && *held_ == key && !enter) {
    ++held_count_;
    return;
  }
  write_held();
  held_ = key;
  held_count_ = 1;
}

void KeyRecording::capture() {
  write_held();
  write("<LShift><LShift>", true);
}

void KeyRecording::finish() {
  write_held();
}

void KeyRecording::write_held() {
  if (!held_) return;
  const ScriptKey key = *held_;
  const std::size_t count = held_count_;
  held_.reset();
  std::optional<std::string> text = script_text(key);
  if (!text) return;
  // A longer run reads better counted; < and > cannot be counted, as <<*3> or <>*3> would
  // read otherwise.
  const bool named = text->size() > 2 && text->front() == '<';
  const bool countable = named || (*text != "<<" && *text != ">" && text->size() == 1);
  if (count > 2 && countable) {
    if (!named) *text = "<" + *text + ">";
    text->insert(text->size() - 1, "*" + std::to_string(count));
  } else {
    std::string repeated;
    for (std::size_t i = 0; i < count; ++i) repeated += *text;
    *text = std::move(repeated);
  }
  const bool enter = key == ScriptKey{ScriptKey::Kind::key, platform::Key::ordinary(13)};
  write(*text, enter);
}

void KeyRecording::write(std::string_view text, bool line_ends) {
  std::string out;
  if (column_ > 0 && column_ + text.size() > line_width) {
    out = "\n";
    column_ = 0;
  }
  out.append(text);
  column_ += text.size();
  if (line_ends) {
    out.append("\n");
    column_ = 0;
  }
  if (sink_) sink_(out);
  file_.write(out);
}

}  // namespace host

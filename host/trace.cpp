/*
 * Builds an event's line and hands it to any sink before writing it to the file.
 */
#include "host/trace.h"

#include <string>

namespace host {

void Trace::line(std::string_view kind, std::string_view content) {
  std::string text;
  // The 2 covers the space and the line break.
  text.reserve(kind.size() + content.size() + 2);
  text.append(kind).append(1, ' ').append(content);
  if (sink_) sink_(text);
  text.append(1, '\n');
  file_.write(text);
}

void Trace::line(std::string_view kind) {
  if (sink_) sink_(kind);
  file_.write(std::string(kind) + "\n");
}

}  // namespace host

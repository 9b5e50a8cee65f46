#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// The event trace: one line per event, written at once so that it is complete whenever the
// run ends.
class Trace {
 public:
  Trace() = default;
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Returns an error line, or "" when the file is open for writing.
  std::string open(const std::filesystem::path& path);
  void line(std::string_view kind, std::string_view content);
  void line(std::string_view kind);
  // Lines go to this function as well, whole and without the line break (the web page keeps
  // them in an array).
  using Sink = void (*)(std::string_view line);
  void send_to(Sink sink) { sink_ = sink; }

 private:
  std::FILE* file_ = nullptr;
  Sink sink_ = nullptr;
};

}  // namespace host

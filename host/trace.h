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

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace host

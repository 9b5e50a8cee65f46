#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/output_file.h"

namespace host {

// The event trace: one line per event, written at once so that it is complete whenever the
// run ends.
class Trace {
 public:
  // Opens the trace file (see OutputFile::open); "" when it is open.
  std::string open(const std::filesystem::path& path, const std::optional<std::string>& keys_file) {
    return file_.open(path, keys_file);
  }
  const OutputFile& file() const { return file_; }
  // Throws OutputWriteFailed when the line cannot be written.
  void line(std::string_view kind, std::string_view content);
  void line(std::string_view kind);
  // Lines go to this function as well, whole and without the line break (the web page keeps
  // them in an array).
  using Sink = void (*)(std::string_view line);
  void send_to(Sink sink) { sink_ = sink; }

 private:
  OutputFile file_{"--trace", "trace"};
  Sink sink_ = nullptr;
};

}  // namespace host

#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Thrown when the trace can no longer be written (a full disk, a reader gone away): the run
// ends with status 1 and this one line.
struct TraceWriteFailed {
  std::string message;
};

// The event trace: one line per event, written at once so that it is complete whenever the
// run ends.
class Trace {
 public:
  Trace() = default;
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Opens the trace; never the key script (keys_file, "-" for standard input), a picture
  // (.scr) file, a file with a second name (hard link) nor a device other than a terminal or
  // the null device, and nothing is opened or truncated before that is known. The standard
  // output or error, however named, is written where it stands. Returns an error line, or ""
  // when the file is open for writing.
  std::string open(const std::filesystem::path& path, const std::optional<std::string>& keys_file);
  // Throws TraceWriteFailed when the line cannot be written.
  void line(std::string_view kind, std::string_view content);
  void line(std::string_view kind);
  // Lines go to this function as well, whole and without the line break (the web page keeps
  // them in an array).
  using Sink = void (*)(std::string_view line);
  void send_to(Sink sink) { sink_ = sink; }

 private:
  void write(std::string text);

  int fd_ = -1;
  std::string name_;
  bool failed_ = false;
  Sink sink_ = nullptr;
};

}  // namespace host

#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace host {

// Thrown when an output of the front-end (the trace, the recording) can no longer be written,
// a full disk or a reader gone away: the run ends with status 1 and this one line.
struct OutputWriteFailed {
  std::string message;
};

// A file the front-end writes as the run goes: each write is complete at once, so that the
// file is whole whenever the run ends. It never replaces the key script, a picture (.scr)
// file or another output of the same run, never truncates a file with a second name (a hard
// link), and goes to no device but a terminal or the null device; nothing is opened or
// truncated before that is known. The standard output or error, however named, is written
// where it stands.
class OutputFile {
 public:
  // what names the file in messages ("trace", "recording"), option the option that named it.
  OutputFile(std::string_view option, std::string_view what) : option_(option), what_(what) {}

  // Returns an error line, or "" when the file is open for writing. keys_file is the key
  // script ("-" for standard input); other, an output already open.
  std::string open(const std::filesystem::path& path, const std::optional<std::string>& keys_file,
                   const OutputFile* other = nullptr);
  bool is_open() const { return fd_.get() >= 0; }
  // The ordinary file written to, or nullptr (not open, or a pipe, a terminal, a device).
  const struct stat* regular_file() const {
    return is_open() && S_ISREG(opened_.st_mode) ? &opened_ : nullptr;
  }
  // Throws OutputWriteFailed when the text cannot be written (a build without exceptions
  // ends the run here with the same line).
  void write(std::string_view text);

 private:
  std::string option_;
  std::string what_;
  std::string name_;
  platform::FileDescriptor fd_;
  struct stat opened_ {};
  bool failed_ = false;
};

}  // namespace host

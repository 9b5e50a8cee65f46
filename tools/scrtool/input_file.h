#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_descriptor.h"

namespace scrtool {

// The most bytes ever read from one input; a bigger file is refused before it is read, so
// that reading any input ends in bounded time.
inline constexpr std::size_t largest_input_bytes = std::size_t{1} << 30;

struct InputFile {
  platform::FileDescriptor fd;
  std::size_t size = 0;  // as the file system tells it
};

// A file's name as messages show it, quoted as the editor's own messages quote names: no name
// can drive the terminal or flood it.
std::string shown_name(const std::filesystem::path& path);

// Opens an ordinary file to read (a symbolic link to one is followed). Anything else, a FIFO,
// a device, a socket or a directory, is refused at once without waiting on it or opening it.
// Returns a line naming the file and the cause, or "".
std::string open_input(const std::filesystem::path& path, InputFile& input);

// The bytes of an input, read as they are needed: from a file descriptor through a buffer
// of its own, or from bytes already in memory (the web page, the fuzzers). Never more than
// largest_input_bytes are read.
class ByteSource {
 public:
  ByteSource(int fd, std::string name);
  ByteSource(std::string_view bytes, std::string name);
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Up to n of the next bytes, left to be read (n at most the buffer's size).
  std::string_view peek(std::size_t n);
  // Up to n bytes into out; fewer only at the end of the input or on an error.
  std::size_t read(unsigned char* out, std::size_t n);
  // The next bytes there are, however many; empty at the end or on an error.
  std::string_view next_chunk();
  // Why reading stopped early ("" at the true end): a read error or the size limit.
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

 private:
  bool fill();
  std::string_view unread() const;

  int fd_ = -1;
  std::string name_;
  std::vector<unsigned char> buffer_;
  std::string_view memory_;
  std::size_t begin_ = 0, end_ = 0;  // the unread bytes of buffer_ or memory_
  std::size_t total_ = 0;            // bytes taken from the descriptor so far
  std::string error_;
};

struct ReadPrefix {
  std::string bytes;     // the file's first bytes, up to the size asked
  std::size_t size = 0;  // the whole file's size
  std::string error;
};

// The first bytes of an ordinary file (refused as open_input refuses), however long it is.
ReadPrefix read_prefix(const std::filesystem::path& path, std::size_t wanted);

// What a file's first bytes say it is ("a PNG image", "a JPEG image", ...), or "".
std::string known_format(std::string_view bytes);

// What kind of file a stat mode is, for messages: "a directory", "a FIFO", ...
std::string kind_of_file(unsigned mode);

}  // namespace scrtool

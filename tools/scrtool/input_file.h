#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace scrtool {

// The largest input read whole; a bigger file is refused before it is read.
inline constexpr std::size_t largest_input_bytes = std::size_t{1} << 30;

struct ReadBytes {
  std::string bytes;
  std::string error;  // a line naming the file and the cause
};

// Reads a whole ordinary file (a symbolic link to one is followed). Anything else, a FIFO, a
// device, a socket or a directory, is refused at once without waiting on it.
ReadBytes read_input(const std::filesystem::path& path);

// What a file's first bytes say it is ("a PNG image", "a JPEG image", ...), or "".
std::string known_format(const std::string& bytes);

// What kind of file a stat mode is, for messages: "a directory", "a FIFO", ...
std::string kind_of_file(unsigned mode);

}  // namespace scrtool

/*
 * Opens an ordinary file, reads it in bounded pieces and recognises common formats by their first
 * bytes. open_input checks the name, then the descriptor it got, and hands over both descriptor
 * and size. A ByteSource then serves bytes from that descriptor or from memory: peek, read and
 * next_chunk share one unread window, begin_ to end_, which fill tops up from the descriptor.
 * Failures travel as text, with an empty string for success, so a caller that gets fewer bytes
 * than it asked for must look at error() to tell a failure from the end.
 */
#include "tools/scrtool/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/message_quote.h"

namespace scrtool {
namespace {
constexpr std::size_t buffer_bytes = 64 * 1024;

std::string not_ordinary(unsigned mode) {
  return "it is " + kind_of_file(mode) + ", not an ordinary file";
}
}  // namespace

std::string kind_of_file(unsigned mode) {
  if (S_ISREG(mode)) return "an ordinary file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not an ordinary file";
}

std::string shown_name(const std::filesystem::path& path) {
  return platform::message_quote(path.string());
}

std::string open_input(const std::filesystem::path& path, InputFile& result) {
  // Resets the descriptor so that a refused file leaves none open in result; strerror has already
  // made its text by then, so the reset cannot disturb errno first.
  auto refuse = [&](const std::string& why) {
    result.fd.reset();
    return "cannot read " + shown_name(path) + ": " + why;
  };
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse(not_ordinary(info.st_mode));
  // O_NONBLOCK: should the name be swapped for a FIFO after the check, opening it does not wait
  // for a writer; the descriptor's own kind is checked again below.
  result.fd.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (result.fd.get() < 0) return refuse(std::strerror(errno));
  // Overwrites what stat found by name, so the size below belongs to the file actually opened.
  if (fstat(result.fd.get(), &info) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse(not_ordinary(info.st_mode));
  result.size = static_cast<std::size_t>(info.st_size);
  if (result.size > largest_input_bytes) {
    return refuse("it is " + std::to_string(info.st_size) + " bytes; the largest accepted is " +
                  std::to_string(largest_input_bytes));
  }
  return "";
}

ByteSource::ByteSource(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), buffer_(buffer_bytes) {}

// fd_ stays -1, which marks a memory source for fill and unread. The bytes are viewed, not copied,
// so they must outlive the source; those past the limit are dropped without an error.
ByteSource::ByteSource(std::string_view bytes, std::string name)
    : name_(std::move(name)), memory_(bytes.substr(0, largest_input_bytes)), end_(memory_.size()) {}

// Moves what is left to the buffer's start and reads behind it; false when nothing came.
bool ByteSource::fill() {
  if (fd_ < 0 || !error_.empty()) return false;
  // With begin_ 65,000 and end_ 65,536, the 536 unread bytes move to the front and leave room for
  // 65,000 more. Views handed out earlier no longer hold their bytes after this.
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (true) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      return false;
    }
    total_ += static_cast<std::size_t>(n);
    // Exactly the limit passes. A read that crosses it leaves end_ alone, so none of its bytes are
    // served.
    if (total_ > largest_input_bytes) {
      // The file grew after it was opened: what is past the limit is never used.
      error_ = "it has grown past " + std::to_string(largest_input_bytes) + " bytes";
      return false;
    }
    end_ += static_cast<std::size_t>(n);
    return n > 0;
  }
}

std::string_view ByteSource::unread() const {
  const char* data = fd_ < 0 ? memory_.data() : reinterpret_cast<const char*>(buffer_.data());
  return {data + begin_, end_ - begin_};
}

std::string_view ByteSource::peek(std::size_t n) {
  // A full buffer would leave fill no room, and its read of zero bytes would look like the end.
  n = std::min(n, buffer_bytes);
  while (end_ - begin_ < n && fill()) {
  }
  return unread().substr(0, n);
}

std::string_view ByteSource::next_chunk() {
  if (begin_ == end_ && !fill()) return {};
  const std::string_view chunk = unread();
  // Marks the chunk as used, though its bytes stay in place until the next fill.
  begin_ = end_;
  return chunk;
}

std::size_t ByteSource::read(unsigned char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (begin_ == end_ && !fill()) break;
    const std::string_view chunk = unread().substr(0, n - done);
    std::memcpy(out + done, chunk.data(), chunk.size());
    begin_ += chunk.size();
    done += chunk.size();
  }
  return done;
}

ReadPrefix read_prefix(const std::filesystem::path& path, std::size_t wanted) {
  ReadPrefix result;
  InputFile input;
  result.error = open_input(path, input);
  if (!result.error.empty()) return result;
  ByteSource source(input.fd.get(), shown_name(path));
  result.bytes.resize(wanted);
  // The string is first sized to wanted, then cut to what came: 100 bytes from a 100-byte file
  // when 4,096 were asked for.
  result.bytes.resize(source.read(reinterpret_cast<unsigned char*>(result.bytes.data()), wanted));
  if (!source.error().empty()) {
    result.error = "cannot read " + shown_name(path) + ": " + source.error();
    result.bytes.clear();
    return result;
  }
  // A file that grew since it was opened is as long as what was read of it.
  result.size = std::max(input.size, result.bytes.size());
  return result;
}

std::string known_format(std::string_view bytes) {
  auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return "a PNG image";
  if (starts("\xff\xd8\xff")) return "a JPEG image";
  if (starts("GIF87a") || starts("GIF89a")) return "a GIF image";
  if (starts("BM")) return "a BMP image";
  // The lengths are given because a plain literal would end at its zero byte, leaving only "MM" to
  // match.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
    return "a TIFF image";
  // The size test comes first because substr(8, 4) throws on fewer than 8 bytes.
  if (bytes.size() >= 12 && starts("RIFF") && bytes.substr(8, 4) == "WEBP") return "a WebP image";
  if (starts("%PDF")) return "a PDF document";
  if (starts("PK\x03\x04")) return "a ZIP archive";
  if (starts("\x1f\x8b")) return "a gzip archive";
  // The literal is split because E is a hex digit and would otherwise join the \x7f escape.
  if (starts("\x7f"
             "ELF"))
    return "an ELF program";
  return "";
}

}  // namespace scrtool

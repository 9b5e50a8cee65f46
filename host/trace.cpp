#include "host/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "host/message_quote.h"
#include "host/options.h"
#include "platform/file_descriptor.h"

namespace host {

Trace::~Trace() {
  if (fd_ >= 0) ::close(fd_);
}

std::string Trace::open(const std::filesystem::path& path,
                        const std::optional<std::string>& keys_file) {
  name_ = message_quote(path.string());
  const std::string refused = "--trace " + name_ + ": a trace never replaces ";
  std::error_code error;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (names_picture_file(path) || (!error && names_picture_file(target))) {
    return refused + "a picture (.scr) file";
  }
  struct stat keys {};
  bool have_keys = false;
  if (keys_file) {
    have_keys = *keys_file == "-" ? ::fstat(0, &keys) == 0 : ::stat(keys_file->c_str(), &keys) == 0;
  }
  // Opened without truncating, so that the checks hold for the very file that is opened.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return "cannot write trace file " + name_ + ": " + std::strerror(errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int fstat_error = errno;
    ::close(fd);
    return "cannot write trace file " + name_ + ": " + std::strerror(fstat_error);
  }
  if (have_keys && platform::same_file(opened, keys)) {
    ::close(fd);
    return refused + "the key script";
  }
  if (S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) {
    const int truncate_error = errno;
    ::close(fd);
    return "cannot write trace file " + name_ + ": " + std::strerror(truncate_error);
  }
  fd_ = fd;
  return "";
}

void Trace::write(std::string text) {
  if (fd_ < 0 || failed_) return;
  std::size_t put = 0;
  while (put < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + put, text.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      const std::string reason = n < 0 ? std::strerror(errno) : "nothing written";
      const std::string message = "cannot write the trace " + name_ + " any more: " + reason;
#if defined(__cpp_exceptions)
      throw TraceWriteFailed{message};
#else
      // Without exceptions the run ends here, as the front-end would end it.
      std::fprintf(stderr, "fourplane: %s\n", message.c_str());
      std::exit(1);
#endif
    }
    put += static_cast<std::size_t>(n);
  }
}

void Trace::line(std::string_view kind, std::string_view content) {
  std::string text;
  text.reserve(kind.size() + content.size() + 2);
  text.append(kind).append(1, ' ').append(content);
  if (sink_) sink_(text);
  text.append(1, '\n');
  write(std::move(text));
}

void Trace::line(std::string_view kind) {
  if (sink_) sink_(kind);
  write(std::string(kind) + "\n");
}

}  // namespace host

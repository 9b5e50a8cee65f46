#include "host/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "host/message_quote.h"
#include "host/options.h"

namespace host {

std::string OutputFile::open(const std::filesystem::path& path,
                             const std::optional<std::string>& keys_file, const OutputFile* other) {
  name_ = message_quote(path.string());
  const std::string refused = option_ + " " + name_ + ": a " + what_ + " never replaces ";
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
  platform::FileDescriptor fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  const std::string cannot = "cannot write " + what_ + " file " + name_ + ": ";
  if (fd.get() < 0) return cannot + std::strerror(errno);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return cannot + std::strerror(errno);
  if (have_keys && platform::same_file(opened, keys)) return refused + "the key script";
  if (other && other->is_open() && S_ISREG(opened.st_mode) &&
      platform::same_file(opened, other->opened_)) {
    return refused + "the " + other->what_;
  }
  if (S_ISREG(opened.st_mode) && ::ftruncate(fd.get(), 0) != 0) {
    return cannot + std::strerror(errno);
  }
  opened_ = opened;
  fd_.reset(fd.release());
  return "";
}

void OutputFile::write(std::string_view text) {
  if (!is_open() || failed_) return;
  const int error = platform::write_all(fd_.get(), text);
  if (error == 0) return;
  failed_ = true;
  const std::string message =
      "cannot write the " + what_ + " " + name_ + " any more: " + std::strerror(error);
#if defined(__cpp_exceptions)
  throw OutputWriteFailed{message};
#else
  // Without exceptions the run ends here, as the front-end would end it.
  std::fprintf(stderr, "fourplane: %s\n", message.c_str());
  std::exit(1);
#endif
}

}  // namespace host

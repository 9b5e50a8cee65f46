#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace platform {

// DOS file handles on the POSIX directory tree: open by DOS name, read and write at an
// offset, close. Only ordinary files are opened; a directory, FIFO or device is refused, so
// no name can reach a device or hang the program.
class DosFiles {
 public:
  explicit DosFiles(std::filesystem::path working_dir);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  static constexpr int max_handles = 15;

  struct Opened {
    DosError error = DosError::none;
    int handle = -1;
  };
  // Creates the file, empty, when it does not exist; then tries read and write, write only
  // and read only, in that order.
  Opened open(std::string_view dos_name);
  // Bytes past the end of the file read as zero; the file is not extended.
  DosError read(int handle, std::uint64_t offset, std::span<std::uint8_t> out);
  // All bytes or a failure: fewer bytes stored than asked is a full disk.
  DosError write(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  void close(int handle);
  void close_all();
  bool is_open(int handle) const;

  const std::filesystem::path& working_dir() const { return working_dir_; }

  // Fault injection for tests: the disk takes at most this many more bytes.
  void limit_free_space(std::optional<std::uint64_t> bytes) { free_space_ = bytes; }
  // For tests: runs between resolving a name and walking to it, where another program could
  // swap a directory for a link.
  void between_resolving_and_walking(std::function<void()> step) {
    between_resolving_and_walking_ = std::move(step);
  }

 private:
  std::filesystem::path working_dir_;
  std::vector<int> descriptors_;  // -1 where a handle is free
  std::optional<std::uint64_t> free_space_;
  std::function<void()> between_resolving_and_walking_;
};

}  // namespace platform

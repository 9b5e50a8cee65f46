#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_descriptor.h"
#include "platform/memory_drive.h"

namespace platform {

// DOS file handles on the POSIX directory tree: open by DOS name, read and write at an
// offset, close. Only ordinary files on the drive are opened: a directory, FIFO, socket or
// device is refused before it is opened, and so is a symbolic link that leads off the drive,
// so that no name can reach a device, hang the program or leave the drive. Or the same handles
// on a drive kept in memory, which opens names by the same rules.
class DosFiles {
 public:
  explicit DosFiles(std::filesystem::path working_dir);
  explicit DosFiles(MemoryDrive& drive) : memory_drive_(&drive) {}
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

 private:
  Opened open_on_disk(std::string_view dos_name, FileDescriptor& slot);
  Opened open_in_memory(std::string_view dos_name, MemoryDrive::Handle& slot);
  // How many of these bytes the free space injected by a test leaves room for.
  std::size_t allowed(std::size_t count) const;

  std::filesystem::path working_dir_;
  MemoryDrive* memory_drive_ = nullptr;  // where set, the drive, and working_dir_ unused
  std::array<FileDescriptor, max_handles> descriptors_;  // closed where a handle is free
  std::array<MemoryDrive::Handle, max_handles> kept_;    // on the memory drive: empty where free
  std::optional<std::uint64_t> free_space_;
};

}  // namespace platform

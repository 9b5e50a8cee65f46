#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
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
  // host_files: files in use by the host, which no name opens (permission_denied).
  explicit DosFiles(std::filesystem::path working_dir, std::vector<struct stat> host_files = {});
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
  // All bytes or a failure: fewer bytes stored than asked is a full disk. A handle's first
  // write locks the file against other editors' writes (see write_locks_); a file that another
  // keeps locked for longer than the wait is a sharing violation, permission_denied.
  DosError write(int handle, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  void close(int handle);
  // Closes every handle and lets go of every lock: the program is ending.
  void close_all();
  bool is_open(int handle) const;

  const std::filesystem::path& working_dir() const { return working_dir_; }

  // Fault injection for tests: the disk takes at most this many more bytes.
  void limit_free_space(std::optional<std::uint64_t> bytes) { free_space_ = bytes; }
  // For tests: how long a write waits for another's lock.
  void wait_for_locks(std::chrono::milliseconds wait) { lock_wait_ = wait; }
  // For tests: runs between resolving a name and walking to it, where another program could
  // swap a directory for a link.
  void between_resolving_and_walking(std::function<void()> step) {
    between_resolving_and_walking_ = std::move(step);
  }

 private:
  Opened open_on_disk(std::string_view dos_name, FileDescriptor& slot);
  Opened open_in_memory(std::string_view dos_name, MemoryDrive::Handle& slot);
  // How many of these bytes the free space injected by a test leaves room for.
  std::size_t allowed(std::size_t count) const;
  DosError lock_for_writing(int handle);
  void unlock_after_reading(int handle);

  std::filesystem::path working_dir_;
  std::vector<struct stat> host_files_;
  MemoryDrive* memory_drive_ = nullptr;  // where set, the drive, and working_dir_ unused
  std::array<FileDescriptor, max_handles> descriptors_;  // closed where a handle is free
  std::array<MemoryDrive::Handle, max_handles> kept_;    // on the memory drive: empty where free
  std::array<bool, max_handles> written_{};              // whether the handle has written
  // Two editors on one drive must not interleave their write and read-back of the file the
  // program writes (the zoom scratch file), so each file written is locked (flock) from its
  // first write through the close of the next handle on it that does not write: the
  // read-back. A descriptor of its own holds each lock past the writing handle's close (in a
  // list, where it stays put).
  struct WriteLock {
    FileDescriptor holder;
    struct stat file {};
  };
  std::list<WriteLock> write_locks_;
  // Another editor's write-and-read-back takes milliseconds; a lock held longer is an editor
  // stopped in the middle of it (paused, say), not worth waiting for.
  std::chrono::milliseconds lock_wait_{2000};
  std::optional<std::uint64_t> free_space_;
  std::function<void()> between_resolving_and_walking_;
};

}  // namespace platform

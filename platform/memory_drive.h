#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace platform {

// A drive kept in memory, for runs that must not wait on the host's disk (the fuzzers make
// thousands of record reads and writes a second): directories and ordinary files under their
// DOS names, each file readable and writable or read only. DosFiles opens names on it as on a
// host directory, with the same rules and the same refusals.
class MemoryDrive {
 public:
  // The drive holds at most this many bytes of files, so that no write far past the end of
  // a file can take the memory a sparse file on a disk would not.
  static constexpr std::size_t default_capacity = 16 << 20;
  explicit MemoryDrive(std::size_t capacity = default_capacity) : capacity_(capacity) {}
  MemoryDrive(const MemoryDrive&) = delete;
  MemoryDrive& operator=(const MemoryDrive&) = delete;

  // Puts a file or a directory under a DOS name whose directories are there already; a file
  // replaces one of the same name. The error is the one an open of that name would give.
  DosError put_file(std::string_view name, std::string_view bytes, bool read_only = false);
  DosError make_directory(std::string_view name);
  // The bytes of the file of that name, or nullptr where there is no file.
  const std::vector<std::uint8_t>* file(std::string_view name) const;
  // Removes the file of that name, if there is one; handles open on it keep its bytes, as an
  // open file on a disk keeps its data once its name is gone.
  void remove_file(std::string_view name);
  // The drive's entries, directories ending in `\`, in order of their names.
  std::vector<std::string> names() const;

  using Bytes = std::vector<std::uint8_t>;
  // An open file: its bytes, and whether writes may go to them.
  struct Handle {
    std::shared_ptr<Bytes> bytes;
    bool writable = false;
  };
  struct Opened {
    DosError error = DosError::none;
    Handle handle;
  };
  // Opens the file of that name, made empty where it does not exist.
  Opened open(std::string_view name);
  // Bytes past the end of the file read as zero.
  static void read(const Handle& handle, std::uint64_t offset, std::span<std::uint8_t> out);
  // Stores what the capacity leaves room for, from the start of bytes; the count stored.
  std::size_t write(const Handle& handle, std::uint64_t offset,
                    std::span<const std::uint8_t> bytes);

 private:
  struct Entry {
    bool directory = false;
    bool read_only = false;
    std::shared_ptr<Bytes> bytes;  // of a file
  };
  struct Place {
    DosError error = DosError::none;
    std::string key;  // the entries from the root, `\` between
  };
  // Where a DOS name leads: the key of its last part in a directory that is there.
  Place place_of(std::string_view name) const;
  bool is_directory(const std::string& key) const;

  std::size_t capacity_;
  std::size_t held_ = 0;  // the bytes of the files, as the capacity counts them
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace platform

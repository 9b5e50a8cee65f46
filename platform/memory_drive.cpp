#include "platform/memory_drive.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_names.h"

namespace platform {
namespace {

// A record of one byte (the zoom scratch file has 1,681 of them, each written and read back
// at every visit) is copied in place: through the library's memmove a sanitizer build checks
// the range in a call of its own, for more time than the copy takes.
void copy_bytes(const std::uint8_t* from, std::size_t count, std::uint8_t* to) {
  if (count == 1) {
    *to = *from;
  } else if (count > 1) {
    std::memmove(to, from, count);
  }
}

}  // namespace

MemoryDrive::Place MemoryDrive::place_of(std::string_view name) const {
  const ParsedDosName parsed = parse_dos_name(name);
  if (parsed.error != DosError::none) return {parsed.error, {}};
  // As on a host directory: every name starts at the root, `..` never goes above it, and a
  // directory named on the way must be one.
  std::vector<std::string_view> entries;
  const std::vector<std::string>& parts = parsed.name.parts;
  std::string key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      if (!entries.empty()) entries.pop_back();
    } else {
      entries.push_back(parts[i]);
    }
    key.clear();
    for (const std::string_view entry : entries) (key += entry) += '\\';
    if (!key.empty() && !is_directory(key.substr(0, key.size() - 1))) {
      return {DosError::path_not_found, {}};
    }
  }
  return {DosError::none, key + parts.back()};
}

bool MemoryDrive::is_directory(const std::string& key) const {
  const auto found = entries_.find(key);
  return found != entries_.end() && found->second.directory;
}

DosError MemoryDrive::put_file(std::string_view name, std::string_view bytes, bool read_only) {
  const Place place = place_of(name);
  if (place.error != DosError::none) return place.error;
  if (is_directory(place.key)) return DosError::access_error;
  Entry& entry = entries_[place.key];
  if (entry.bytes) held_ -= std::min(held_, entry.bytes->size());
  entry.read_only = read_only;
  entry.bytes = std::make_shared<Bytes>(bytes.size());
  if (!bytes.empty()) std::memcpy(entry.bytes->data(), bytes.data(), bytes.size());
  held_ += bytes.size();
  return DosError::none;
}

DosError MemoryDrive::make_directory(std::string_view name) {
  const Place place = place_of(name);
  if (place.error != DosError::none) return place.error;
  const auto found = entries_.find(place.key);
  if (found != entries_.end()) {
    return found->second.directory ? DosError::none : DosError::access_error;
  }
  entries_[place.key].directory = true;
  return DosError::none;
}

const MemoryDrive::Bytes* MemoryDrive::file(std::string_view name) const {
  const Place place = place_of(name);
  if (place.error != DosError::none) return nullptr;
  const auto found = entries_.find(place.key);
  if (found == entries_.end() || found->second.directory) return nullptr;
  return found->second.bytes.get();
}

void MemoryDrive::remove_file(std::string_view name) {
  const Place place = place_of(name);
  if (place.error != DosError::none) return;
  const auto found = entries_.find(place.key);
  if (found == entries_.end() || found->second.directory) return;
  held_ -= std::min(held_, found->second.bytes->size());
  entries_.erase(found);
}

std::vector<std::string> MemoryDrive::names() const {
  std::vector<std::string> names;
  for (const auto& [key, entry] : entries_) names.push_back(entry.directory ? key + '\\' : key);
  return names;
}

MemoryDrive::Opened MemoryDrive::open(std::string_view name) {
  const Place place = place_of(name);
  if (place.error != DosError::none) return {place.error, {}};
  Entry& entry = entries_[place.key];
  // A directory is no file to open, as on a host directory.
  if (entry.directory) return {DosError::access_error, {}};
  if (!entry.bytes) entry.bytes = std::make_shared<Bytes>();
  return {DosError::none, {entry.bytes, !entry.read_only}};
}

void MemoryDrive::read(const Handle& handle, std::uint64_t offset, std::span<std::uint8_t> out) {
  const Bytes& bytes = *handle.bytes;
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes.size()));
  const std::size_t got = std::min(out.size(), bytes.size() - start);
  copy_bytes(bytes.data() + start, got, out.data());
  if (got < out.size()) std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), 0);
}

std::size_t MemoryDrive::write(const Handle& handle, std::uint64_t offset,
                               std::span<const std::uint8_t> bytes) {
  Bytes& file = *handle.bytes;
  // What the file may grow to: its size and all the drive has free.
  const std::uint64_t room = capacity_ - std::min(capacity_, held_) + file.size();
  if (bytes.empty() || offset >= room) return 0;
  const std::size_t stored =
      static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), room - offset));
  const std::size_t end = static_cast<std::size_t>(offset) + stored;
  if (end > file.size()) {
    held_ += end - file.size();
    // One byte on (a record of the zoom scratch file) without the out-of-line general case.
    if (end == file.size() + 1) {
      file.push_back(0);
    } else {
      file.resize(end, 0);
    }
  }
  copy_bytes(bytes.data(), stored, file.data() + offset);
  return stored;
}

}  // namespace platform

/*
 * Turns a typed DOS file name into a host path in two stages. The name is first split and put into
 * 8.3 form without touching the disk; the parts are then walked from the drive's root, each
 * matched to the entry it has on the host. A name that fails the first stage never reaches the
 * file system, and errors come back in the returned structs.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "platform/ascii.h"

namespace platform {
namespace {

constexpr std::size_t base_length = 8;
constexpr std::size_t extension_length = 3;

bool is_name_character(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_{}~`").find(static_cast<char>(c)) != std::string_view::npos;
}

// DOS opens these as devices whatever the extension; here they are refused instead.
bool is_device_name(std::string_view base) {
  // The comparison is exact, so the base must arrive upper-cased, as dos_part builds it.
  static constexpr std::array<std::string_view, 11> devices = {
      "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  return std::find(devices.begin(), devices.end(), base) != devices.end();
}

// One part of a path, put into its 8.3 form; nullopt when it is no valid DOS name.
std::optional<std::string> dos_part(std::string_view part) {
  std::string base;
  std::string extension;
  bool has_dot = false;
  for (const char c : part) {
    if (c == '.') {
      // A base of more than eight characters with a dot after it also ends here: in
      // "longfilename.txt" the N has already started the extension. Without the dot,
      // "longfilename" becomes LONGFILE.NAM.
      if (has_dot) return std::nullopt;
      has_dot = true;
      continue;
    }
    if (!is_name_character(static_cast<unsigned char>(c))) return std::nullopt;
    if (has_dot) {
      extension += ascii_upper(c);
    } else if (base.size() == base_length) {
      has_dot = true;  // the ninth character starts the extension
      extension += ascii_upper(c);
    } else {
      base += ascii_upper(c);
    }
  }
  // An empty base covers "", ".", ".." and ".txt", so a path that ends in a separator or in ".."
  // is refused too.
  if (base.empty() || is_device_name(base)) return std::nullopt;
  // Cut only after the loop, so that a bad character past the third is still refused.
  if (extension.size() > extension_length) extension.resize(extension_length);
  return extension.empty() ? base : base + "." + extension;
}

// The name of the entry of `directory` that a DOS part names, or nullopt.
std::optional<std::string> find_entry(const std::filesystem::path& directory,
                                      const std::string& part) {
  std::error_code error;
  // symlink_status does not follow a link, so one whose target is gone still counts as an entry.
  if (std::filesystem::exists(std::filesystem::symlink_status(directory / part, error))) {
    return part;
  }
  std::optional<std::string> best;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Directory order is unspecified; taking the smallest name makes the choice repeatable: of
    // "readme.txt" and "Readme.txt", the latter.
    if (equal_ignoring_case(name, part) && (!best || name < *best)) best = name;
  }
  return best;
}

}  // namespace

ParsedDosName parse_dos_name(std::string_view typed) {
  ParsedDosName result;
  std::size_t start = 0;
  if (!typed.empty() && (typed[0] == '/' || typed[0] == '\\')) {
    result.name.from_root = true;
    start = 1;
  }
  while (true) {
    const std::size_t end = typed.find_first_of("/\\", start);
    const std::string_view part = typed.substr(start, end - start);
    const bool last = end == std::string_view::npos;
    if (!last && (part == "." || part == "..")) {
      result.name.parts.emplace_back(part);
    } else if (std::optional<std::string> name = dos_part(part)) {
      result.name.parts.push_back(std::move(*name));
    } else {
      return {DosError::bad_file_name, {}};
    }
    if (last) break;
    start = end + 1;
  }
  return result;
}

ResolvedName resolve_dos_name(std::string_view typed, const std::filesystem::path& drive_root) {
  ParsedDosName parsed = parse_dos_name(typed);
  if (parsed.error != DosError::none) return {parsed.error, {}, {}, false};
  // The program never changes directory: a name with or without the leading `\` starts at
  // the drive's root, and `..` is taken by name, never through the host's `..`.
  std::vector<std::string> entries;
  std::filesystem::path directory = drive_root;
  const std::vector<std::string>& parts = parsed.name.parts;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      if (!entries.empty()) {
        entries.pop_back();
        // Kept in step with entries, so directory is always drive_root followed by them.
        directory = directory.parent_path();
      }
      continue;
    }
    const std::optional<std::string> entry = find_entry(directory, parts[i]);
    std::error_code error;
    if (!entry || !std::filesystem::is_directory(
                      std::filesystem::symlink_status(directory / *entry, error))) {
      return {DosError::path_not_found, {}, {}, false};
    }
    entries.push_back(*entry);
    directory /= *entry;
  }
  std::error_code error;
  // With no directory parts the loop checked nothing, so this is where a missing drive root is
  // caught.
  if (!std::filesystem::is_directory(directory, error)) {
    return {DosError::path_not_found, {}, {}, false};
  }
  const std::optional<std::string> entry = find_entry(directory, parts.back());
  // An entry found here may be a directory or a link; exists says only that the name is taken.
  entries.push_back(entry ? *entry : parts.back());
  return {DosError::none, directory / entries.back(), entries, entry.has_value()};
}

}  // namespace platform

#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace platform {

// A file name after the DOS rules: upper case, every part a base of up to eight characters and
// an extension of up to three, split into its parts.
struct DosName {
  bool from_root = false;
  std::vector<std::string> parts;  // directories first, the file last
};

struct ParsedDosName {
  DosError error = DosError::none;
  DosName name;
};

// Applies the DOS name rules: `/` and `\` separate parts; letters are upper-cased; a ninth
// character before any dot starts an extension; an extension keeps 3 characters; a second
// dot, a wildcard, a blank, a control code, a reserved character, an empty part or a device
// name is a bad file name.
ParsedDosName parse_dos_name(std::string_view typed);

struct ResolvedName {
  DosError error = DosError::none;
  std::filesystem::path path;
  // The entries from the drive's root down to the file, as they are named on the host.
  std::vector<std::string> entries;
  bool exists = false;
};

// Finds a DOS name on the drive, the host directory drive_root: each part is matched
// case-insensitively against what exists there (an exact upper-case match first); a file that
// does not exist gets its upper-case name in the directory the name designates. A leading `\`
// or `/` is the drive's root and `..` at the root stays there, as on DOS; a symbolic link
// where a directory is named is not followed (it could lead off the drive): Path not found.
ResolvedName resolve_dos_name(std::string_view typed, const std::filesystem::path& drive_root);

}  // namespace platform

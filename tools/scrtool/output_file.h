#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace scrtool {

// Why path may not be written: a directory, anything but an ordinary file (which --force
// would replace), one of the inputs, or an existing file without overwrite. "" when it may.
std::string output_problem(const std::filesystem::path& path, bool overwrite,
                           const std::vector<std::filesystem::path>& inputs);

// Writes bytes to path without ever leaving it half written: into a new hidden file beside
// it (created exclusively, so never through a link nor into a file that was there), flushed
// to the disk, then renamed over path. A file replaced keeps its owner, group, permissions
// and access ACL as far as the caller may give them, and is never open to more users than it
// was; a new file gets 0666 less the umask. Checks output_problem first and again just
// before the rename; before_last_check, if given, runs just before that second check (where a
// file may appear meanwhile, so tests put one there). Returns an error line naming the file,
// or "".
std::string write_file_safely(const std::filesystem::path& path, const std::string& bytes,
                              bool overwrite, const std::vector<std::filesystem::path>& inputs,
                              const std::function<void()>& before_last_check = {});

}  // namespace scrtool

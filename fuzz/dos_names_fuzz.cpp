// Any typed name is either a DOS name or refused as a bad file name; resolving it never
// creates anything and never leaves the tree the name designates.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/dos_names.h"

namespace {

const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    // One tree per process, so that fuzzers run side by side do not meet in it.
    const auto d = std::filesystem::temp_directory_path() /
                   ("fourplane-fuzz-names-" + std::to_string(getpid())) / "a" / "b";
    std::filesystem::create_directories(d / "Sub");
    return d;
  }();
  return dir;
}

bool dos_upper(std::string_view part) {
  for (const char c : part) {
    if (c >= 'a' && c <= 'z') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view typed(reinterpret_cast<const char*>(data), size);
  const platform::ParsedDosName parsed = platform::parse_dos_name(typed);
  if (parsed.error == platform::DosError::none) {
    if (parsed.name.parts.empty()) std::abort();
    for (const std::string& part : parsed.name.parts) {
      if (part.empty() || !dos_upper(part)) std::abort();
      const auto dot = part.find('.');
      const std::size_t base = dot == std::string::npos ? part.size() : dot;
      if (part != "." && part != ".." &&
          (base > 8 || (dot != std::string::npos && part.size() - dot - 1 > 3))) {
        std::abort();
      }
    }
  } else if (parsed.error != platform::DosError::bad_file_name) {
    std::abort();
  }
  const platform::ResolvedName resolved = platform::resolve_dos_name(typed, work_dir());
  if (resolved.error != parsed.error && parsed.error != platform::DosError::none) std::abort();
  if (resolved.error == platform::DosError::none && !resolved.exists) {
    // A new file gets the upper-case name in an existing directory.
    if (!dos_upper(resolved.path.filename().string())) std::abort();
    if (!std::filesystem::is_directory(resolved.path.parent_path())) std::abort();
  }
  // Names that stay below the working directory are opened for real: the file is created
  // where the name designates and nowhere else, or refused with a record-file error.
  bool stays_below = !parsed.name.from_root && parsed.error == platform::DosError::none;
  for (const std::string& part : parsed.name.parts) stays_below &= part != ".." && part != ".";
  if (!stays_below) return 0;
  platform::DosFiles files(work_dir());
  const platform::DosFiles::Opened opened = files.open(typed);
  if (opened.error == platform::DosError::none) {
    files.close(opened.handle);
    const auto made = std::filesystem::weakly_canonical(resolved.path);
    const auto base = std::filesystem::weakly_canonical(work_dir());
    if (made.string().rfind(base.string() + "/", 0) != 0) std::abort();
    if (!resolved.exists) std::filesystem::remove(resolved.path);
  } else if (opened.error == platform::DosError::bad_file_name) {
    std::abort();  // the name rules said it was good
  }
  return 0;
}

/*
 * Tests whether a picture's file name comes through the DOS name rules unchanged, and works out
 * what to type, open or suggest for it. is_loadable_picture_name holds the test, and
 * loadable_picture_name_like builds its suggestion by putting candidates to that same test.
 */
#include "platform/picture_name.h"

#include "platform/ascii.h"
#include "platform/dos_names.h"
#include "platform/message_quote.h"

namespace platform {
namespace {

constexpr std::string_view extension = ".scr";
constexpr std::size_t longest_base = 8;

}  // namespace

bool is_loadable_picture_name(std::string_view file_name) {
  // A bare ".scr" is refused here, as it leaves no base.
  if (file_name.size() <= extension.size() || !ends_with_ignoring_case(file_name, extension)) {
    return false;
  }
  // Upper-casing first keeps letter case from deciding the match below. The first dot must also be
  // the extension's: A.B.SCR has it at 1, not at 7 - 4 = 3.
  const std::string upper = ascii_upper(file_name);
  const ParsedDosName parsed = parse_dos_name(upper);
  // The DOS rules would quietly cut a long base or a second extension: the name must come
  // through them as it stands.
  return parsed.error == DosError::none && !parsed.name.from_root &&
         parsed.name.parts.size() == 1 && parsed.name.parts[0] == upper &&
         upper.find('.') == upper.size() - extension.size();
}

std::string_view picture_typed_name(std::string_view file_name) {
  if (!ends_with_ignoring_case(file_name, extension)) return file_name;
  return file_name.substr(0, file_name.size() - extension.size());
}

std::string picture_entry_loaded(std::string_view file_name, const std::filesystem::path& folder) {
  const ResolvedName resolved =
      resolve_dos_name(std::string(picture_typed_name(file_name)) + std::string(extension), folder);
  if (resolved.error != DosError::none || !resolved.exists) return "";
  return resolved.entries.back();
}

std::string loadable_picture_name_like(std::string_view file_name) {
  std::string base;
  for (const char c : file_name.substr(0, file_name.find('.'))) {
    if (base.size() == longest_base) break;
    // A refused character is dropped without counting towards the eight.
    if (is_loadable_picture_name(std::string(1, c) + ".SCR")) base += ascii_upper(c);
  }
  // Characters that pass singly are not thereby known to pass together.
  if (base.empty() || !is_loadable_picture_name(base + ".SCR")) base = "PICTURE";
  return base + ".SCR";
}

std::string unloadable_picture_message(std::string_view file_name, std::string_view suggestion) {
  return message_quote(file_name) + " is no name the editor can load (" +
         std::string(loadable_picture_rule) + "); try " + message_quote(suggestion);
}

}  // namespace platform

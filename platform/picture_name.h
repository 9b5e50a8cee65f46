#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The picture names the editor can load: it is typed the name without ".scr" and appends
// ".scr" itself, so a file NAME.SCR (any case) whose NAME the DOS rules take unchanged as one
// base of up to eight characters, with no dot or directory of its own.
inline constexpr std::string_view loadable_picture_rule =
    "a name of up to 8 letters, digits or !#$%&'()-@^_{}~` followed by .scr";

bool is_loadable_picture_name(std::string_view file_name);

// What is typed at the name prompt for such a file: its name without ".scr".
std::string_view picture_typed_name(std::string_view file_name);

// The entry of folder that the editor opens for the picture file_name (a loadable name): the
// DOS layer matches a name whatever its case, an upper-case entry first, so it may be another
// entry than file_name. Empty when none answers to it.
std::string picture_entry_loaded(std::string_view file_name, const std::filesystem::path& folder);

// A loadable name close to file_name: its characters the DOS rules take, up to its first
// dot, cut to eight and upper-cased, then ".SCR"; PICTURE.SCR when none are left.
std::string loadable_picture_name_like(std::string_view file_name);

// What a tool says of a picture name the editor cannot load: the name, the rule, and
// suggestion, a name it loads, both quoted as messages quote names.
std::string unloadable_picture_message(std::string_view file_name, std::string_view suggestion);

}  // namespace platform

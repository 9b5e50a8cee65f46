#pragma once
#include <string>

#include "platform/scan_codes.h"

namespace services {

// The extended keys' scan codes, as the keyboard services hand them to the program.
namespace scan = platform::scan;

// A letter command is matched by two one-character keys, its lower- and upper-case letter.
inline bool is_letter_key(const std::string& key, char lower_case_letter) {
  const char upper_case_letter = static_cast<char>(lower_case_letter - 'a' + 'A');
  return key.size() == 1 && (key[0] == lower_case_letter || key[0] == upper_case_letter);
}

}  // namespace services

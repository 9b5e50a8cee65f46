#pragma once
#include <string>

namespace services {

// A letter command is matched by two one-character keys, its lower- and upper-case letter.
inline bool is_letter_key(const std::string& key, char lower_case_letter) {
  const char upper_case_letter = static_cast<char>(lower_case_letter - 'a' + 'A');
  return key.size() == 1 && (key[0] == lower_case_letter || key[0] == upper_case_letter);
}

}  // namespace services

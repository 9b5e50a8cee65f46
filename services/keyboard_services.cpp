/*
 * Turns key presses into the strings the program works with, either one key at a time or as an
 * edited line. Both ways poll the keyboard and call step() around the poll, so a break can end the
 * program while it waits. read_line() builds its text from wait_for_key(), echoes it through
 * write_text() and passes the result to accept_line().
 */
#include "platform/ascii.h"
#include "platform/machine.h"
#include "services/keys.h"
#include "services/services.h"

namespace services {
namespace {

constexpr std::uint8_t enter_code = 13;
constexpr std::uint8_t backspace_code = 8;
constexpr std::string_view redo_message = "Redo from start";

std::string key_string(platform::Key key) {
  // An extended key becomes two characters, a zero and the scan code; the braces keep the zero,
  // which a C string would end at.
  if (key.is_extended()) return std::string{'\0', static_cast<char>(key.scan)};
  return std::string(1, static_cast<char>(key.character));
}

// The typed line as the program receives it: leading blanks and trailing spaces dropped,
// enclosing double quotes removed. nullopt when a comma stands outside quotes (or text after
// a closing quote), which the user must type again.
std::optional<std::string> accept_line(std::string_view typed) {
  const std::size_t first = typed.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  typed.remove_prefix(first);
  if (typed.front() == '"') {
    typed.remove_prefix(1);
    const std::size_t closing = typed.find('"');
    // Without a closing quote the rest is taken as typed, commas and trailing spaces included.
    if (closing == std::string_view::npos) return std::string(typed);
    const std::string_view rest = typed.substr(closing + 1);
    if (rest.find_first_not_of(" \t") != std::string_view::npos) return std::nullopt;
    return std::string(typed.substr(0, closing));
  }
  const std::size_t last = typed.find_last_not_of(' ');
  typed = typed.substr(0, last + 1);
  if (typed.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(typed);
}

}  // namespace

// An extended key's string has two characters, so a scan code equal to a letter never matches.
bool is_letter_key(const std::string& key, char lower_case_letter) {
  return key.size() == 1 &&
         (key[0] == lower_case_letter || key[0] == platform::ascii_upper(lower_case_letter));
}

std::string Services::read_key(Caller) {
  step();
  machine_.poll_keyboard();
  // Handles a break that the poll brought in before any key is taken.
  step();
  const std::optional<platform::Key> key = machine_.take_key();
  return key ? key_string(*key) : std::string();
}

platform::Key Services::wait_for_key() {
  while (true) {
    step();
    machine_.poll_keyboard();
    // During the ending step() leaves a break alone, so it counts here as a key with code 3.
    if (ending_ && machine_.take_break()) return platform::Key::ordinary(3);
    step();
    if (const std::optional<platform::Key> key = machine_.take_key()) return *key;
  }
}

std::string Services::read_line(std::string_view prompt, Caller) {
  platform::TextConsole& console = machine_.console();
  while (true) {
    step();
    write_text(prompt);
    write_text("? ");
    std::string typed;
    while (true) {
      const platform::Key key = wait_for_key();
      if (key.is_extended()) continue;
      if (key.character == enter_code) break;
      if (key.character == backspace_code) {
        // With nothing typed, Backspace does nothing, so the prompt stays.
        if (!typed.empty()) {
          typed.pop_back();
          console.erase_last(adapter_);
        }
      } else if (key.character >= ' ' && key.character != 127) {
        // The line stays on its text row, so that Backspace can always reach it.
        if (console.column() + 1 < platform::TextConsole::columns) {
          typed += static_cast<char>(key.character);
          write_text(std::string_view(&typed.back(), 1));
        } else {
          machine_.beep();
        }
      }
    }
    new_line();
    // A refused line, such as a,b without quotes, starts over with the prompt and an empty text.
    if (std::optional<std::string> line = accept_line(typed)) return *line;
    write_text(redo_message);
    new_line();
  }
}

}  // namespace services

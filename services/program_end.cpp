#include <cstdio>
#include <string>

#include "platform/ascii.h"
#include "platform/machine.h"
#include "services/services.h"

namespace services {
namespace {

constexpr std::string_view any_key_prompt = "Hit any key to return to system";
constexpr std::string_view break_message = "*Break*";
constexpr std::size_t module_name_length = 8;

// The program's module: the failing call's source file, upper case, at most eight characters.
std::string module_name(const char* file) {
  std::string_view path(file);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  path = path.substr(0, path.find('.'));
  return platform::ascii_upper(path.substr(0, module_name_length));
}

// " in line N of module M at address SSSS:OOOO": the line of the failing call in its source
// file, and as address the number of the failing service with that line in hexadecimal.
std::string location(Op op, Caller at) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(op) & 0xFFFF,
                static_cast<unsigned>(at.line) & 0xFFFF);
  return " in line " + std::to_string(at.line) + " of module " + module_name(at.file) +
         " at address " + address;
}

}  // namespace

void Services::end_program(Caller) {
  step();
  close_all_files();
  adapter_.mode = platform::DisplayMode::text;
  machine_.stop(0);
}

void Services::fail(Error error, Op op, Caller at) {
  if (ending_) finish_ending();
  ending_ = true;
  report_and_end(std::string(error_message(error)) + location(op, at));
}

void Services::user_break() {
  ending_ = true;
  machine_.keyboard().clear();
  report_and_end(break_message);
}

// The message on a row of its own, also on the console outside, which stays readable after
// the window has gone; then the files are closed and the common end follows. A lock on a file
// written and not yet read back goes too: another editor on the drive need not wait for this
// one's last key.
void Services::report_and_end(std::string_view message) {
  new_line();
  write_text(message);
  machine_.report_to_console(message);
  new_line();
  close_all_files();
  machine_.files().close_all();
  finish_ending();
}

// The common end of a failure and a break: the prompt, one key, the display restored.
void Services::finish_ending() {
  ending_ = true;
  new_line();
  write_text(any_key_prompt);
  machine_.keyboard().clear();
  wait_for_key();
  new_line();
  adapter_.mode = platform::DisplayMode::text;
  machine_.stop(0);
}

}  // namespace services

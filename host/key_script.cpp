#include "host/key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/ascii.h"
#include "platform/file_descriptor.h"
#include "platform/message_quote.h"
#include "platform/scan_codes.h"

namespace host {

using platform::longest_quote;

namespace {

using platform::Key;

struct NamedKey {
  std::string_view name;
  ScriptKey key;
};

constexpr ScriptKey plain(std::uint8_t c) {
  return {ScriptKey::Kind::key, Key::ordinary(c)};
}
constexpr ScriptKey extended(std::uint8_t scan) {
  return {ScriptKey::Kind::key, Key::extended(scan)};
}

constexpr std::array<NamedKey, 27> named_keys = {{
    {"Enter", plain(13)},
    {"Esc", plain(27)},
    {"Space", plain(32)},
    {"Tab", plain(9)},
    {"Backspace", plain(8)},
    {"Left", extended(platform::scan::left)},
    {"Right", extended(platform::scan::right)},
    {"Up", extended(platform::scan::up)},
    {"Down", extended(platform::scan::down)},
    {"Home", extended(platform::scan::home)},
    {"End", extended(platform::scan::end)},
    {"PgUp", extended(platform::scan::page_up)},
    {"PgDn", extended(platform::scan::page_down)},
    {"Ins", extended(platform::scan::insert)},
    {"Del", extended(platform::scan::del)},
    // What a PC's keyboard gives for these combinations, so that a recording can type them.
    {"Shift+Tab", extended(platform::scan::shift_tab)},
    {"Ctrl+Enter", plain(10)},
    {"Ctrl+Backspace", plain(127)},
    {"Ctrl+Left", extended(platform::scan::ctrl_left)},
    {"Ctrl+Right", extended(platform::scan::ctrl_right)},
    {"Ctrl+Home", extended(platform::scan::ctrl_home)},
    {"Ctrl+End", extended(platform::scan::ctrl_end)},
    {"Ctrl+PgUp", extended(platform::scan::ctrl_page_up)},
    {"Ctrl+PgDn", extended(platform::scan::ctrl_page_down)},
    {"Ctrl+Break", {ScriptKey::Kind::ctrl_break, {}}},
    {"Ctrl+NumLock", {ScriptKey::Kind::ctrl_numlock, {}}},
    {"LShift", {ScriptKey::Kind::left_shift, {}}},
}};

constexpr bool same_ignoring_case(std::string_view a, std::string_view b) {
  return platform::equal_ignoring_case(a, b);
}

// The letter of "Alt+X" or "Ctrl+X", 0 to 25, or -1.
int letter_after(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 1 ||
      !same_ignoring_case(name.substr(0, prefix.size()), prefix)) {
    return -1;
  }
  const char c = name.back();
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

// F1 to F10 alone and with Shift, Ctrl or Alt: each combination has its own run of scan codes.
struct FunctionKeys {
  std::string_view prefix;
  std::uint8_t first_scan;
};
constexpr std::array<FunctionKeys, 4> function_key_names = {{
    {"", platform::scan::f1},
    {"Shift+", platform::scan::shift_f1},
    {"Ctrl+", platform::scan::ctrl_f1},
    {"Alt+", platform::scan::alt_f1},
}};

// n of "PREFIXFn", 1 to 10, or -1.
int function_key_after(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size() + 2 || name.size() > prefix.size() + 3 ||
      !same_ignoring_case(name.substr(0, prefix.size()), prefix)) {
    return -1;
  }
  name.remove_prefix(prefix.size());
  if (name[0] != 'F' && name[0] != 'f') return -1;
  int n = 0;
  const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
  if (error != std::errc() || end != name.data() + name.size() || n < 1 || n > 10) return -1;
  return n;
}

// The digit of "Alt+D", 0 to 9, or -1.
int digit_after(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 1 ||
      !same_ignoring_case(name.substr(0, prefix.size()), prefix)) {
    return -1;
  }
  const char c = name.back();
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

std::string position_text(std::uint64_t line, std::uint64_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Every refusal's text is made here, so that how a bad token is quoted changes in one place.
// Only a token's first bytes are kept (kept_name_bytes), so its start is what is shown.
std::string quoted_token(std::string_view inside) {
  return "<" + platform::message_quote_start(inside) + ">";
}

// Adds a run, folding it into the last one when it is the same key, so that a long stretch of
// one key costs one run.
void add_run(std::vector<ScriptRun>& runs, ScriptKey key, std::uint32_t count) {
  constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
  if (!runs.empty() && runs.back().key == key && runs.back().count <= most - count) {
    runs.back().count += count;
    return;
  }
  runs.push_back({key, count});
}

// A message quotes at most longest_quote characters of a token, of up to four bytes each:
// a token's first bytes quote as the whole token does.
constexpr std::size_t kept_name_bytes = 256;
static_assert(kept_name_bytes > 4 * longest_quote);

}  // namespace

std::optional<ScriptKey> named_key(std::string_view name) {
  // A single printable character names its own key, so that "<p*64>" repeats it.
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127) {
    return plain(static_cast<std::uint8_t>(name[0]));
  }
  // The names made by a pattern first: their length and first letters tell them at once.
  for (const FunctionKeys& keys : function_key_names) {
    if (const int n = function_key_after(name, keys.prefix); n > 0) {
      return extended(static_cast<std::uint8_t>(keys.first_scan + n - 1));
    }
  }
  if (const int digit = digit_after(name, "Alt+"); digit >= 0) {
    return extended(platform::scan::alt_digit(digit));
  }
  if (const int letter = letter_after(name, "Alt+"); letter >= 0) {
    return extended(platform::scan::letters[letter]);
  }
  if (const int letter = letter_after(name, "Ctrl+"); letter >= 0) {
    return plain(static_cast<std::uint8_t>(letter + 1));
  }
  for (const NamedKey& entry : named_keys) {
    // Most entries differ in length or first letter (| 0x20 folds an ASCII letter's case).
    if (entry.name.size() != name.size() || (entry.name[0] | 0x20) != (name[0] | 0x20)) continue;
    if (same_ignoring_case(entry.name, name)) return entry.key;
  }
  return std::nullopt;
}

void KeyScriptParser::Name::take(std::string_view part, std::size_t last_star_in_part) {
  std::string_view digits = last_star ? part : std::string_view();
  if (last_star_in_part != std::string_view::npos) {
    last_star = length + last_star_in_part;
    count_digits_only = true;
    count_digits = 0;
    count = 0;
    digits = part.substr(last_star_in_part + 1);
  }
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      count_digits_only = false;
      break;
    }
    // Held at one past the largest, so that any longer count is refused as too large.
    const std::uint64_t grown = std::uint64_t{count} * 10 + static_cast<std::uint32_t>(c - '0');
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, largest_repeat_count + 1));
    ++count_digits;
  }
  length += part.size();
}

bool KeyScriptParser::refuse(std::string error) {
  error_ = std::move(error);
  return false;
}

bool KeyScriptParser::close_name(std::string_view head, std::vector<ScriptRun>& runs) {
  std::uint32_t count = 1;
  std::uint64_t name_length = name_.length;
  if (name_.last_star) {
    if (!name_.count_digits_only || name_.count_digits == 0 || name_.count < 1 ||
        name_.count > largest_repeat_count) {
      return refuse_count(head);
    }
    count = name_.count;
    name_length = *name_.last_star;
  }
  // A name longer than the bytes kept is longer than any key's.
  const std::optional<ScriptKey> key =
      name_length <= head.size() ? named_key(head.substr(0, name_length)) : std::nullopt;
  if (!key) return refuse_name(head.substr(0, name_length));
  add_run(runs, *key, count);
  return true;
}

// Refusals are made apart from close_name, which runs for every token, so that it stays
// small.
bool KeyScriptParser::refuse_count(std::string_view token) {
  return refuse("bad repeat count in " + quoted_token(token) + " at " +
                position_text(open_at_.line, open_at_.column) + " (1 to " +
                std::to_string(largest_repeat_count) + ")");
}

bool KeyScriptParser::refuse_name(std::string_view name) {
  return refuse("unknown key name " + quoted_token(name) + " at " +
                position_text(open_at_.line, open_at_.column));
}

bool KeyScriptParser::read(std::string_view bytes, std::vector<ScriptRun>& runs) {
  if (!error_.empty()) return false;
  // Kept in locals through the loop, so that adding a run does not make them be read again.
  State state = state_;
  Position at = at_;
  const std::size_t size = bytes.size();
  bool good = true;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    ++at.column;
    if (state == State::keys) {
      if (c == '\n') {
        ++at.line;
        at.column = 0;
      } else if (c == '<') {
        open_at_ = at;
        state = State::after_open;
      } else if (c != '\r') {
        add_run(runs, plain(static_cast<std::uint8_t>(c)), 1);
      }
      continue;
    }
    if (state == State::after_open) {
      if (c == '<') {
        add_run(runs, plain('<'), 1);
        state = State::keys;
        continue;
      }
      name_.length = 0;
      name_.last_star.reset();
      split_name_head_.clear();
      state = State::in_name;
    }
    // A name ends at the first '>' on its own line; what of it this piece holds is taken at
    // once, and the place of its last '*' noted on the way.
    std::size_t end = i;
    std::size_t star = std::string_view::npos;
    for (; end < size && bytes[end] != '>' && bytes[end] != '\n'; ++end) {
      if (bytes[end] == '*') star = end - i;
    }
    const std::string_view part = bytes.substr(i, end - i);
    const bool split = end == size || name_.length > 0;
    name_.take(part, star);
    if (split) {
      split_name_head_.append(
          part.substr(0, kept_name_bytes - std::min(kept_name_bytes, split_name_head_.size())));
    }
    at.column += end - i - (end == size ? 1 : 0);
    i = end;
    if (end == size) break;
    state = State::keys;
    good =
        bytes[end] == '>' ? close_name(split ? split_name_head_ : part, runs) : refuse_unclosed();
    if (!good) break;
  }
  state_ = state;
  at_ = at;
  return good;
}

bool KeyScriptParser::refuse_unclosed() {
  return refuse("unclosed '<' at " + position_text(open_at_.line, open_at_.column));
}

bool KeyScriptParser::finish() {
  if (!error_.empty()) return false;
  return state_ == State::keys || refuse_unclosed();
}

ParsedKeyScript parse_key_script(std::string_view text) {
  ParsedKeyScript result;
  KeyScriptParser parser;
  if (!parser.read(text, result.runs) || !parser.finish()) result.error = parser.error();
  return result;
}

namespace {

// Scripts are read, checked and kept aside this many bytes at a time.
constexpr std::size_t piece_bytes = 64 * 1024;

std::string temporary_directory() {
  const char* chosen = std::getenv("TMPDIR");
  return chosen && *chosen ? chosen : "/tmp";
}

// A file of no name, gone when closed; -1 with errno set when none can be made.
int unnamed_temporary_file(const std::string& directory) {
#if defined(O_TMPFILE)
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string pattern = directory + "/fourplane-keys-XXXXXX";
  const int made = ::mkstemp(pattern.data());
  if (made < 0) return -1;
  ::unlink(pattern.c_str());
  ::fcntl(made, F_SETFD, FD_CLOEXEC);
  return made;
}

std::string too_long(const std::string& name) {
  return "key script " + name + " is longer than " + std::string(longest_key_script_text) +
         ", the most a key script may hold";
}

// Reads the script through once from where it stands, checking each piece as it comes and
// copying it into the spool when there is one. Returns an error line or "".
std::string check_pieces(CheckedKeyScript& script, int source, bool seekable, int spool) {
  std::vector<char> buffer(piece_bytes);
  std::vector<ScriptRun> runs;
  KeyScriptParser parser;
  while (true) {
    const ssize_t n =
        seekable ? ::pread(source, buffer.data(), buffer.size(), static_cast<off_t>(script.size))
                 : ::read(source, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "cannot read key script " + script.name + ": " + std::strerror(errno);
    if (n == 0) break;
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
    script.size += piece.size();
    if (script.size > longest_key_script) return too_long(script.name);
    if (spool >= 0) {
      if (const int error = platform::write_all(spool, piece); error != 0) {
        return "cannot keep key script " + script.name + " aside in " + temporary_directory() +
               ": " + std::strerror(error);
      }
    }
    runs.clear();
    if (!parser.read(piece, runs)) return "key script " + script.name + ": " + parser.error();
  }
  if (!parser.finish()) return "key script " + script.name + ": " + parser.error();
  return "";
}

CheckedKeyScript refused(const CheckedKeyScript& script, std::string error) {
  CheckedKeyScript failed;
  failed.name = script.name;
  failed.error = std::move(error);
  return failed;
}

// A pipe or a device can be read only once, and so is standard input, from where it stands:
// what comes is kept aside as it is checked.
CheckedKeyScript spooled(CheckedKeyScript script, int source) {
  auto spool =
      std::make_shared<platform::FileDescriptor>(unnamed_temporary_file(temporary_directory()));
  if (spool->get() < 0) {
    return refused(script, "cannot keep key script " + script.name + " aside in " +
                               temporary_directory() + ": " + std::strerror(errno));
  }
  if (std::string error = check_pieces(script, source, false, spool->get()); !error.empty()) {
    return refused(script, std::move(error));
  }
  script.file = std::move(spool);
  return script;
}

}  // namespace

CheckedKeyScript check_key_script(const std::string& name) {
  CheckedKeyScript script;
  if (name == "-") {
    script.name = "- (standard input)";
    return spooled(std::move(script), 0);
  }
  script.name = platform::message_quote(name);
  auto source = std::make_shared<platform::FileDescriptor>(
      ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat status {};
  if (source->get() < 0 || ::fstat(source->get(), &status) != 0) {
    return refused(script, "cannot read key script " + script.name + ": " + std::strerror(errno));
  }
  if (S_ISDIR(status.st_mode)) {
    return refused(script, "cannot read key script " + script.name + ": it is a directory");
  }
  if (!S_ISREG(status.st_mode)) return spooled(std::move(script), source->get());
  if (static_cast<std::uint64_t>(status.st_size) > longest_key_script) {
    return refused(script, too_long(script.name));
  }
  if (std::string error = check_pieces(script, source->get(), true, -1); !error.empty()) {
    return refused(script, std::move(error));
  }
  script.file = std::move(source);
  return script;
}

KeyScript::KeyScript(std::vector<ScriptRun> first, CheckedKeyScript file)
    : runs_(std::move(first)), file_(std::move(file)) {}

std::optional<ScriptKey> KeyScript::next() {
  while (true) {
    while (run_ < runs_.size() && used_ >= runs_[run_].count) {
      ++run_;
      used_ = 0;
    }
    if (run_ < runs_.size()) {
      ++used_;
      return runs_[run_].key;
    }
    if (!read_more()) return std::nullopt;
  }
}

void KeyScript::stop_reading(const std::string& why) {
  std::fprintf(stderr, "fourplane: key script %s %s; its other keys are left out\n",
               file_.name.c_str(), why.c_str());
  file_.file.reset();
}

// The next piece of the file, checked again as it is read: the file may have been changed
// since it was checked, and only what still reads as a script is typed.
bool KeyScript::read_more() {
  runs_.clear();
  run_ = 0;
  used_ = 0;
  while (file_.file && runs_.empty()) {
    if (read_ == file_.size) {
      if (!parser_.finish()) stop_reading("changed while its keys were typed");
      file_.file.reset();
      break;
    }
    buffer_.resize(piece_bytes);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), file_.size - read_));
    const ssize_t n = ::pread(file_.file->get(), buffer_.data(), want, static_cast<off_t>(read_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      stop_reading(n < 0 ? "could no longer be read (" + std::string(std::strerror(errno)) + ")"
                         : "became shorter while its keys were typed");
      break;
    }
    read_ += static_cast<std::uint64_t>(n);
    if (!parser_.read(std::string_view(buffer_.data(), static_cast<std::size_t>(n)), runs_)) {
      stop_reading("changed while its keys were typed (" + parser_.error() + ")");
    }
  }
  return !runs_.empty();
}

std::optional<std::string> script_text(const ScriptKey& key) {
  switch (key.kind) {
    case ScriptKey::Kind::ctrl_break:
      return "<Ctrl+Break>";
    case ScriptKey::Kind::ctrl_numlock:
      return "<Ctrl+NumLock>";
    case ScriptKey::Kind::left_shift:
      return "<LShift>";
    case ScriptKey::Kind::key:
      break;
  }
  const Key k = key.key;
  if (!k.is_extended()) {
    if (k.character == '<') return "<<";
    // Line breaks are no keys in a script, so Enter and its Ctrl form go by name.
    if (k.character > ' ' && k.character < 127)
      return std::string(1, static_cast<char>(k.character));
    if (k.character >= 128) return std::string(1, static_cast<char>(k.character));
    for (const NamedKey& entry : named_keys) {
      if (entry.key == key) return "<" + std::string(entry.name) + ">";
    }
    if (k.character >= 1 && k.character <= 26) {
      return "<Ctrl+" + std::string(1, static_cast<char>('A' + k.character - 1)) + ">";
    }
    return std::nullopt;
  }
  for (const NamedKey& entry : named_keys) {
    if (entry.key == key) return "<" + std::string(entry.name) + ">";
  }
  for (const FunctionKeys& keys : function_key_names) {
    if (k.scan >= keys.first_scan && k.scan < keys.first_scan + 10) {
      return "<" + std::string(keys.prefix) + "F" + std::to_string(k.scan - keys.first_scan + 1) +
             ">";
    }
  }
  for (int digit = 0; digit <= 9; ++digit) {
    if (k.scan == platform::scan::alt_digit(digit)) return "<Alt+" + std::to_string(digit) + ">";
  }
  for (std::size_t letter = 0; letter < platform::scan::letters.size(); ++letter) {
    if (k.scan == platform::scan::letters[letter]) {
      return "<Alt+" + std::string(1, static_cast<char>('A' + letter)) + ">";
    }
  }
  return std::nullopt;
}

}  // namespace host

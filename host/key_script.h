#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {
class FileDescriptor;
}

namespace host {

// One step of a key script: a key for the program, or one of the keys the keyboard or the
// host acts on itself.
struct ScriptKey {
  enum class Kind : std::uint8_t { key, ctrl_break, ctrl_numlock, left_shift };
  Kind kind = Kind::key;
  platform::Key key;
  friend bool operator==(const ScriptKey&, const ScriptKey&) = default;
};

struct ScriptRun {
  ScriptKey key;
  std::uint32_t count = 1;
};

// The largest N of `<Name*N>`; a recording counts a longer run in pieces of at most this.
constexpr std::uint32_t largest_repeat_count = 1'000'000;

// The most bytes a key script may hold. Each is checked before the run starts, so a script
// is kept aside while it is read from a pipe or a device; past this it is refused instead.
constexpr std::uint64_t longest_key_script = 64ull << 20;
// How the limit reads in messages and in --help.
constexpr std::string_view longest_key_script_text = "64 MiB";

// Reads key script text piece by piece as it comes: each character is that key; `<Name>` is a
// named key and `<Name*N>` that key N times; `<<` is the character `<`; line breaks are
// ignored. A token may be split between pieces; what is kept between them is bounded, so the
// text may be of any length. The first refusal stops it, with one line naming what and where.
class KeyScriptParser {
 public:
  // Appends the runs of these bytes to runs, a run of one key folded into the last; false once
  // the text is refused.
  bool read(std::string_view bytes, std::vector<ScriptRun>& runs);
  // At the end of the text; false when a '<' is left open.
  bool finish();
  const std::string& error() const { return error_; }

 private:
  // Where a token starts: its line and the column of its '<', both from 1.
  struct Position {
    std::uint64_t line = 1;
    std::uint64_t column = 0;
  };
  enum class State : std::uint8_t { keys, after_open, in_name };
  // What stands between '<' and '>', taken a part at a time: its length and the repeat count
  // after its last '*', read digit by digit.
  struct Name {
    std::uint64_t length = 0;
    std::optional<std::uint64_t> last_star;
    bool count_digits_only = true;
    std::uint64_t count_digits = 0;
    std::uint32_t count = 0;
    // last_star_in_part is where the part's last '*' stands, or npos.
    void take(std::string_view part, std::size_t last_star_in_part);
  };

  // head is the name's first bytes, enough for any message that quotes it.
  bool close_name(std::string_view head, std::vector<ScriptRun>& runs);
  bool refuse_count(std::string_view token);
  bool refuse_name(std::string_view name);
  bool refuse(std::string error);
  bool refuse_unclosed();

  State state_ = State::keys;
  Position at_;
  Position open_at_;
  Name name_;
  // The first bytes of a name that the pieces split; a name within one piece is read there.
  std::string split_name_head_;
  std::string error_;
};

struct ParsedKeyScript {
  std::vector<ScriptRun> runs;
  std::string error;  // empty when the script is good
};

// The whole of a script held in memory, parsed at once.
ParsedKeyScript parse_key_script(std::string_view text);

// The key a name stands for (Enter, Left, F1, Alt+X, Ctrl+X, Ctrl+Break, LShift, ...).
std::optional<ScriptKey> named_key(std::string_view name);

// The key as a key script writes it: the character itself, `<<` for `<`, or `<Name>`;
// nothing for a key no script can type (no desktop gives one).
std::optional<std::string> script_text(const ScriptKey& key);

// Hands out a parsed script's keys one at a time.
// A key script that has been read through once and found good, held open to be read again
// as its keys are typed: the file itself when it is an ordinary file, else a copy of what came
// from standard input, the pipe or the device, kept aside in an unnamed temporary file.
struct CheckedKeyScript {
  std::shared_ptr<platform::FileDescriptor> file;
  std::uint64_t size = 0;  // how many of its bytes were checked
  std::string name;        // as messages quote it
  std::string error;       // one line when the script cannot be used; nothing is open then
};

// Opens the key script named by --keys ("-" is standard input) and checks all of it, reading
// it a piece at a time, so that a refusal comes before the run starts.
CheckedKeyScript check_key_script(const std::string& name);

// Hands out a script's keys one at a time: first the keys given in memory, then those of a
// checked script file, read again a piece at a time.
class KeyScript {
 public:
  KeyScript() = default;
  explicit KeyScript(std::vector<ScriptRun> runs) : runs_(std::move(runs)) {}
  KeyScript(std::vector<ScriptRun> first, CheckedKeyScript file);
  std::optional<ScriptKey> next();

 private:
  bool read_more();
  void stop_reading(const std::string& why);

  std::vector<ScriptRun> runs_;
  std::size_t run_ = 0;
  std::uint32_t used_ = 0;
  CheckedKeyScript file_;
  std::uint64_t read_ = 0;  // bytes of the file read again so far
  std::vector<char> buffer_;
  KeyScriptParser parser_;
};

}  // namespace host

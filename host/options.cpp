/*
 * Turns the command line into an Options value or a single error line, and supplies the help and
 * version texts. parse_options walks the arguments once, left to right: an option with a value
 * goes through takes_value and apply_valued, a flag is set on the spot, and the one bare argument
 * becomes the picture. The first refusal ends the walk. Checks that need the whole line, such as
 * flags that exclude each other and the picture's name, come after it. Options are written before
 * they are fully checked, so they count only while error is empty.
 */
#include "host/options.h"

#include "host/key_script.h"
#include "platform/ascii.h"
#include "platform/display_memory.h"
#include "platform/message_quote.h"
#include "platform/picture_name.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace host {

using platform::message_quote;

namespace {

// The whole text must be digits with at most a leading minus: "", "+2", " 2" and "2x" all fail, as
// does a number too big for int.
bool parse_int(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Applies one option that takes a value; returns an error line or "".
std::string apply_valued(std::string_view name, std::string_view value, Options& options) {
  if (name == "--keys") {
    options.keys_file = std::string(value);
  } else if (name == "--capture-dir") {
    options.capture_dir = std::string(value);
  } else if (name == "--trace") {
    options.trace_file = std::string(value);
  } else if (name == "--record") {
    options.record_file = std::string(value);
  } else if (name == "--scale") {
    // The number is parsed straight into options, so --scale 17 leaves 17 there along with the
    // error line.
    if (!parse_int(value, options.scale) || options.scale < 1 || options.scale > 16) {
      return "--scale wants a whole number from 1 to 16, not '" + message_quote(value) + "'";
    }
  } else if (name == "--aspect") {
    if (value == "4:3") {
      options.aspect = Aspect::four_three;
    } else if (value == "square") {
      options.aspect = Aspect::square;
    } else {
      return "--aspect wants 4:3 or square, not '" + message_quote(value) + "'";
    }
  } else if (name == "--ega-memory") {
    if (!parse_int(value, options.ega_kilobytes) ||
        (options.ega_kilobytes != 64 && options.ega_kilobytes != 128 &&
         options.ega_kilobytes != 256)) {
      return "--ega-memory wants 64, 128 or 256, not '" + message_quote(value) + "'";
    }
  }
  if (value.empty() &&
      (name == "--keys" || name == "--capture-dir" || name == "--trace" || name == "--record")) {
    return std::string(name) + " wants a file or directory name";
  }
  return "";
}

// Has to list the same names as apply_valued: one missing here would never reach it, one missing
// there would be accepted and ignored.
bool takes_value(std::string_view name) {
  return name == "--keys" || name == "--capture-dir" || name == "--trace" || name == "--record" ||
         name == "--scale" || name == "--aspect" || name == "--ega-memory";
}

}  // namespace

int shape_height(Aspect aspect) {
  return aspect == Aspect::four_three ? platform::four_three_height : platform::screen_height;
}

// Only the last part of the path counts: pictures/SUNSET.SCR passes on SUNSET.SCR.
std::string picture_typed_name(const std::filesystem::path& picture) {
  return std::string(platform::picture_typed_name(picture.filename().string()));
}

bool names_picture_file(const std::filesystem::path& path) {
  return platform::ends_with_ignoring_case(path.filename().string(), ".scr");
}

// The ending is tested first, so a file of another kind is told about .scr rather than about the
// rules for names.
std::string picture_name_error(const std::filesystem::path& picture) {
  const std::string file = picture.filename().string();
  if (!names_picture_file(picture)) {
    return "PICTURE must name a .scr file, not '" + message_quote(picture.string()) + "'";
  }
  if (!platform::is_loadable_picture_name(file)) {
    return "'" + message_quote(file) + "' is no name the editor can load (" +
           std::string(platform::loadable_picture_rule) + "); a name like " +
           platform::loadable_picture_name_like(file) + " would do";
  }
  return "";
}

ParsedOptions parse_options(std::span<const char* const> args) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  std::vector<std::string_view> given;  // the options with a value seen so far
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // Only an argument that starts with -- is split, and at its first '=': --trace=a=b gives the
    // value a=b, while a picture called a=b.scr stays whole.
    if (const auto equals = arg.find('=');
        arg.starts_with("--") && equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    if (takes_value(name)) {
      if (!value) {
        if (i + 1 >= args.size()) {
          parsed.error = message_quote(name) + " needs a value";
          return parsed;
        }
        // An option where a value should be is a value forgotten (a file named like an
        // option can still be given as --trace=--name).
        if (std::string_view next = args[i + 1]; next.starts_with("--") && next.size() > 2) {
          // A lone - does not start with --, so --keys - still gets through to mean standard
          // input.
          parsed.error =
              message_quote(name) + " needs a value, not the option '" + message_quote(next) + "'";
          return parsed;
        }
        // Stepping i over the value keeps the loop from reading it again as a picture or an
        // option.
        value = args[++i];
      }
      // Both spellings share one name, so --scale 2 --scale=3 is refused; flags are not recorded
      // and may be repeated.
      if (std::find(given.begin(), given.end(), name) != given.end()) {
        parsed.error = message_quote(name) + " is given twice";
        return parsed;
      }
      given.push_back(name);
      parsed.error = apply_valued(name, *value, options);
      if (!parsed.error.empty()) return parsed;
      continue;
    }
    if (value) {
      parsed.error = "option " + message_quote(name) + " takes no value";
      return parsed;
    }
    if (name == "--headless") {
      options.headless = true;
    } else if (name == "--fullscreen") {
      options.fullscreen = true;
    } else if (name == "--help" || name == "-h") {
      // Does not stop the walk: a bad argument after --help still gives an error.
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name.starts_with("-")) {
      parsed.error = "unknown option '" + message_quote(arg) + "' (see fourplane --help)";
      return parsed;
    } else if (!options.picture && !arg.empty()) {
      options.picture = std::filesystem::path(std::string(arg));
    } else {
      parsed.error = "unexpected argument '" + message_quote(arg) +
                     "': only one PICTURE can be opened (see fourplane --help)";
      return parsed;
    }
  }
  // Tested after the loop so that the order of the two flags does not matter.
  if (options.headless && options.fullscreen) {
    parsed.error = "--fullscreen has no meaning with --headless";
  }
  // Runs only without an earlier error, which it would otherwise overwrite, even with "".
  if (parsed.error.empty() && options.picture) parsed.error = picture_name_error(*options.picture);
  return parsed;
}

// The list is kept by hand, so an option added to parse_options needs its line here too. The raw
// string is broken once to insert the shared wording of the key script limit.
std::string usage_text() {
  return R"(Usage: fourplane [options] [PICTURE]

Edit 640 x 350, 16-colour planar pictures (.scr files) on an emulated EGA PC.
The editor runs in the current directory and asks for the picture's name.
With PICTURE (a .scr file with a DOS name, such as pictures/SUNSET.SCR) it runs in
the picture's folder instead, and its name is typed at the prompt and confirmed for you.

Options:
  --headless              run without a window; keys come only from --keys
  --keys FILE             type the keys of a key script first ('-' reads standard input)
  --capture-dir DIR       where the double left Shift saves SNAPnnnn.SCR/.PNG (default:
                          the editor's folder, so that captures load back)
  --trace FILE            write one line per event (text rows, beeps, captures, the end)
  --record FILE           write the keys of this run as a key script, as the editor read
                          them (captures, breaks and pauses included), so that
                          --headless --keys FILE replays it on the same pictures
  --scale N               window size as N times 640 pixels wide (default: fit the desktop)
  --fullscreen            start in full screen (Alt+Enter toggles)
  --aspect 4:3|square     show 350 lines at 4:3 as a monitor did (default) or square pixels
  --ega-memory 64|128|256 display memory of the emulated adapter in KB (default 256)
  --help                  show this text
  --version               show the version

Key scripts: each character is its key; <Enter>, <Esc>, <Left>, <F1>, <Alt+X>, <Ctrl+X>,
<Ctrl+Break>, <Ctrl+NumLock>, <LShift> name keys; <Name*N> repeats; << is '<'.
Line breaks are ignored. A script holds at most )" +
         std::string(longest_key_script_text) + R"(; a longer one is refused, whatever
its source (a file, a pipe or a device). See fourplane(1) for every name.

Exit status: 0 when the editor ends, 2 for unusable options, 3 when a headless run's
key script ran out while the editor still waited for a key, 1 when the trace could
no longer be written.
)";
}

// FOURPLANE_VERSION has to be something a std::string can be joined with, such as a string
// literal. The text brings its own line end.
std::string version_text() {
  return std::string("fourplane ") + FOURPLANE_VERSION + "\n";
}

}  // namespace host

#include "host/run_fourplane.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "host/key_recording.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/run_program.h"
#include "host/screen_capture.h"
#include "host/session.h"
#include "host/standard_descriptors.h"
#include "host/trace.h"
#include "platform/dos_names.h"
#include "platform/message_quote.h"

namespace host {

using platform::message_quote;

namespace {

constexpr int usage_status = 2;

int usage_error(const std::string& line) {
  std::fprintf(stderr, "fourplane: %s\n", line.c_str());
  return usage_status;
}

// The keys a user types to open PICTURE: its name at the name prompt, Enter, and Enter again
// to confirm.
std::vector<ScriptRun> picture_keys(const std::filesystem::path& picture) {
  std::vector<ScriptRun> runs;
  for (const char c : picture_typed_name(picture)) {
    runs.push_back({{ScriptKey::Kind::key, platform::Key::ordinary(static_cast<std::uint8_t>(c))}});
  }
  runs.push_back({*named_key("Enter"), 2});
  return runs;
}

// Whether the drive can open PICTURE by its typed name; returns an error line or "".
std::string check_picture(const std::filesystem::path& picture, std::filesystem::path& drive) {
  std::error_code error;
  const std::string named = message_quote(picture.string());
  const std::filesystem::file_status status = std::filesystem::status(picture, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return "cannot open picture " + named + ": no such file";
  }
  if (!std::filesystem::is_regular_file(status)) {
    return "cannot open picture " + named + ": it is " +
           (std::filesystem::is_directory(status)               ? "a directory"
            : status.type() == std::filesystem::file_type::fifo ? "a FIFO"
                                                                : "no ordinary file");
  }
  drive = picture.has_parent_path() ? picture.parent_path() : std::filesystem::path(".");
  // The drive never follows a link off itself: a picture linked from another folder is opened
  // where it is.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(picture, error))) {
    const std::filesystem::path target = std::filesystem::canonical(picture, error);
    const std::filesystem::path folder = std::filesystem::canonical(drive, error);
    if (!error && target.parent_path() != folder) {
      return "picture " + named + " is a link to " + message_quote(target.string()) +
             " in another folder; open that file itself (the editor works in its folder)";
    }
  }
  // The DOS layer matches names case-insensitively, an exact upper-case match first: the
  // typed name must lead to this very file.
  const platform::ResolvedName resolved =
      platform::resolve_dos_name(picture_typed_name(picture) + ".scr", drive);
  if (resolved.error != platform::DosError::none || !resolved.exists ||
      !std::filesystem::equivalent(resolved.path, picture, error)) {
    return "picture " + message_quote(picture.string()) +
           " cannot be opened by its DOS name (another file, " +
           message_quote(resolved.path.filename().string()) + ", answers to it)";
  }
  return "";
}

// Whether captures can go to dir; returns an error line or "".
std::string check_capture_dir(const std::filesystem::path& dir) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(dir, error);
  const std::string named = "capture directory " + message_quote(dir.string());
  if (std::filesystem::is_directory(status)) return "";
  if (status.type() == std::filesystem::file_type::not_found) return named + " does not exist";
  if (error) return named + " cannot be reached: " + error.message();
  return named + " is not a directory";
}

}  // namespace

int run_fourplane(int argc, const char* const* argv, Program program, OpenWindow open_window,
                  const PngEncoder& png_encoder) {
  open_closed_standard_descriptors();
  // A reader that goes away is a write error to report, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0),
                                          argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
  const ParsedOptions parsed = parse_options(args);
  if (!parsed.error.empty()) return usage_error(parsed.error);
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(version_text().c_str(), stdout);
    return 0;
  }

  CheckedKeyScript script_file;
  if (options.keys_file) {
    script_file = check_key_script(*options.keys_file);
    if (!script_file.error.empty()) return usage_error(script_file.error);
  }
  platform::MachineConfig config;
  // The script is read as the run goes: the program must not write into the keys to come.
  struct stat script_status {};
  if (script_file.file && ::fstat(script_file.file->get(), &script_status) == 0 &&
      S_ISREG(script_status.st_mode)) {
    config.host_files.push_back(script_status);
  }
  config.ega_kilobytes = options.ega_kilobytes;
  // Typed before the key script, as a user would type them first.
  std::vector<ScriptRun> picture_runs;
  std::size_t picture_key_count = 0;
  if (options.picture) {
    if (std::string error = check_picture(*options.picture, config.working_dir); !error.empty())
      return usage_error(error);
    picture_runs = picture_keys(*options.picture);
    for (const ScriptRun& run : picture_runs) picture_key_count += run.count;
  }
  KeyScript script(std::move(picture_runs), std::move(script_file));
  const std::filesystem::path capture_dir = options.capture_dir.value_or(config.working_dir);
  if (std::string error = check_capture_dir(capture_dir); !error.empty()) return usage_error(error);
  Trace trace;
  if (options.trace_file) {
    if (std::string error = trace.open(*options.trace_file, options.keys_file); !error.empty())
      return usage_error(error);
  }
  KeyRecording recording;
  if (options.record_file) {
    if (std::string error = recording.open(*options.record_file, options.keys_file, &trace.file());
        !error.empty()) {
      return usage_error(error);
    }
  }

  for (const OutputFile* output : {&trace.file(), &recording.file()}) {
    if (const struct stat* file = output->regular_file()) config.host_files.push_back(*file);
  }
  for (const struct stat& file : standard_descriptor_files()) config.host_files.push_back(file);

  DirectoryCaptureStore captures(capture_dir, png_encoder);
  std::unique_ptr<Session> session;
  if (options.headless) {
    session = std::make_unique<Session>(std::move(script), captures, trace);
  } else {
    std::string error = "this build has no window; use --headless --keys FILE";
    session =
        open_window ? open_window(options, std::move(script), captures, trace, error) : nullptr;
    if (!session) return usage_error(error);
  }
  // The keys typed for PICTURE are typed again when the recording is replayed with it.
  if (options.record_file) session->record_to(recording, picture_key_count);
  return run_program(config, *session, program, trace);
}

}  // namespace host

#include "host/run_fourplane.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>
#include <string>

#include "host/key_script.h"
#include "host/options.h"
#include "host/screen_capture.h"
#include "host/session.h"
#include "host/trace.h"

namespace host {
namespace {

constexpr int usage_status = 2;

int usage_error(const std::string& line) {
  std::fprintf(stderr, "fourplane: %s\n", line.c_str());
  return usage_status;
}

// Reads the key script named by --keys; returns an error line or "".
std::string read_key_script(const std::string& name, std::string& text) {
  if (name == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return "";
  }
  std::error_code error;
  if (std::filesystem::is_directory(name, error)) {
    return "cannot read key script " + name + ": it is a directory";
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) return "cannot read key script " + name + ": no such file or not readable";
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return "";
}

// The program ends only by stopping the machine, whose host leaves it (see Session::on_stop).
int run_machine(platform::Machine& machine, Program program) {
#if defined(__cpp_exceptions)
  try {
    program(machine);
  } catch (const RunEnded& ended) {
    return ended.status;
  }
#else
  program(machine);
#endif
  return 0;
}

}  // namespace

int run_fourplane(int argc, const char* const* argv, Program program, OpenWindow open_window,
                  const PngEncoder& png_encoder) {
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

  KeyScript script;
  if (options.keys_file) {
    std::string text;
    if (std::string error = read_key_script(*options.keys_file, text); !error.empty()) {
      return usage_error(error);
    }
    ParsedKeyScript keys = parse_key_script(text);
    if (!keys.error.empty())
      return usage_error("key script " + *options.keys_file + ": " + keys.error);
    script = KeyScript(std::move(keys.runs));
  }
  std::error_code fs_error;
  if (!std::filesystem::is_directory(options.capture_dir, fs_error)) {
    return usage_error("capture directory " + options.capture_dir.string() + " does not exist");
  }
  Trace trace;
  if (options.trace_file) {
    if (std::string error = trace.open(*options.trace_file); !error.empty())
      return usage_error(error);
  }

  DirectoryCaptureStore captures(options.capture_dir, png_encoder);
  platform::MachineConfig config;
  config.ega_kilobytes = options.ega_kilobytes;
  int status = 0;
  if (options.headless) {
    Session session(std::move(script), captures, trace);
    platform::Machine machine(config, session);
    status = run_machine(machine, program);
  } else {
    std::string error = "this build has no window; use --headless --keys FILE";
    std::unique_ptr<Session> window =
        open_window ? open_window(options, std::move(script), captures, trace, error) : nullptr;
    if (!window) return usage_error(error);
    platform::Machine machine(config, *window);
    status = run_machine(machine, program);
  }
  trace.line("end", std::to_string(status));
  return status;
}

}  // namespace host

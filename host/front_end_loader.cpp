#include "host/front_end_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace host {
namespace {

constexpr const char* module_file = "fourplane-window.so";

// Beside the binary in the build tree; under the library folder once installed.
std::vector<std::filesystem::path> module_candidates() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path bin = self.parent_path();
  return {bin / module_file, (bin / FOURPLANE_WINDOW_MODULE_DIR / module_file).lexically_normal()};
}

// Opens the window module (fourplane-window.so) beside the running binary, or where the
// installed binary keeps it, and returns its OpenWindow; nothing and a one-line reason in
// error when it cannot be loaded. The module stays loaded for the rest of the run.
OpenWindow load_window_module(std::string& error) {
  std::string reasons;
  for (const std::filesystem::path& candidate : module_candidates()) {
    std::error_code fs_error;
    if (!std::filesystem::exists(candidate, fs_error)) continue;
    // Never closed: the window's code runs until the program ends.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      reasons = why ? why : candidate.string();
      continue;
    }
    const auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(module, window_module_entry));
    if (entry) {
      if (const OpenWindow open = entry()) return open;
    }
    reasons = candidate.string() + " is no window module";
  }
  if (reasons.empty()) reasons = std::string(module_file) + " not found beside the binary";
  error = "no display: the window front-end cannot be loaded (" + reasons +
          "); use --headless --keys FILE to run without a window";
  return nullptr;
}

}  // namespace

std::unique_ptr<Session> open_window_from_module(const Options& options, KeyScript script,
                                                 CaptureStore& captures, Trace& trace,
                                                 std::string& error) {
  const OpenWindow open = load_window_module(error);
  if (!open) return nullptr;
  return open(options, std::move(script), captures, trace, error);
}

}  // namespace host

#pragma once
#include <filesystem>

namespace platform {

// What the emulated PC is built with: its display memory and the host directory that is its
// drive.
struct MachineConfig {
  int ega_kilobytes = 256;
  std::filesystem::path working_dir = ".";
};

}  // namespace platform

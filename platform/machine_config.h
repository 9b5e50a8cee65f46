#pragma once
#include <filesystem>

namespace platform {

class MemoryDrive;

// What the emulated PC is built with: its display memory and the host directory that is its
// drive, or a drive kept in memory instead.
struct MachineConfig {
  int ega_kilobytes = 256;
  std::filesystem::path working_dir = ".";
  MemoryDrive* memory_drive = nullptr;  // where set, the drive, and working_dir unused
};

}  // namespace platform

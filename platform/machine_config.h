#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace platform {

class MemoryDrive;

// What the emulated PC is built with: its display memory and the host directory that is its
// drive, or a drive kept in memory instead.
struct MachineConfig {
  int ega_kilobytes = 256;
  std::filesystem::path working_dir = ".";
  // Files the host keeps open through the run (the key script, the trace, the recording): the
  // program finds them in use, as it would a file another program holds.
  std::vector<struct stat> host_files;
  MemoryDrive* memory_drive = nullptr;  // where set, the drive, and working_dir unused
};

}  // namespace platform

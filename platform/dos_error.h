#pragma once

namespace platform {

// The refusals of the DOS file layer, each of which the record-file services report with
// a message of its own.
enum class DosError {
  none,
  bad_file_name,
  path_not_found,
  too_many_files,
  permission_denied,
  access_error,
  disk_full,
};

}  // namespace platform

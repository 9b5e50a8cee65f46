#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/capture_content.h"
#include "host/png_encoder.h"

namespace host {

constexpr int last_capture_number = 9999;

// The name of a capture's file: SNAPnnnn.SCR or SNAPnnnn.PNG for extension "SCR" or "PNG".
std::string snap_name(int number, const char* extension);
// The number a name SNAPnnnn.SCR or SNAPnnnn.PNG (any case) carries, or nullopt for any other
// name.
std::optional<int> capture_number_of(std::string_view name);
// The highest number that names of captures (SNAPnnnn.SCR or .PNG, any case) carry among
// these names, whatever their order; 0 when none is a capture's.
int highest_capture_number(const std::vector<std::string>& names);

// Captures saved as files in a directory: SNAPnnnn.SCR and SNAPnnnn.PNG (only the PNG in
// text mode), numbered past the highest number there. Each file is written aside and linked
// into place under a name that must be new, so nothing is replaced or written through a link,
// a SNAP name always holds a complete file, and editors capturing into one directory at once
// each get their own numbers. A failure leaves nothing behind.
class DirectoryCaptureStore : public CaptureStore {
 public:
  DirectoryCaptureStore(std::filesystem::path dir, const PngEncoder& encoder)
      : dir_(std::move(dir)), encoder_(encoder) {}
  CaptureResult store(const CaptureContent& content) override;

  // For tests: write aside under hidden temporary names, as on a file system that has no
  // unnamed files.
  void use_temporary_names() { temporary_names_ = true; }
  // For tests: as on a file system without hard links (the Node build's view of the host's):
  // temporary names, and every hard link refused, so that each file is renamed into place
  // over an empty file reserved under its name.
  void use_no_hard_links() {
    temporary_names_ = true;
    no_hard_links_ = true;
  }
  // For tests: runs after each step of a capture where another editor or a signal may strike:
  // "listed" once the directory's names are read, then each SNAP name a file has been given.
  void after_each_step(std::function<void(const std::string& step)> step) {
    after_each_step_ = std::move(step);
  }

 private:
  std::filesystem::path dir_;
  const PngEncoder& encoder_;
  bool temporary_names_ = false;
  bool no_hard_links_ = false;
  std::function<void(const std::string&)> after_each_step_;
};

}  // namespace host

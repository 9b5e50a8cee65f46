#pragma once
#include <filesystem>
#include <string>

#include "host/capture_content.h"
#include "host/png_encoder.h"

namespace host {

// The next free capture number in dir: one past the highest SNAPnnnn.SCR or .PNG there.
int next_capture_number(const std::filesystem::path& dir);

// Captures saved as files in a directory: SNAPnnnn.SCR and SNAPnnnn.PNG (only the PNG in
// text mode).
class DirectoryCaptureStore : public CaptureStore {
 public:
  DirectoryCaptureStore(std::filesystem::path dir, const PngEncoder& encoder)
      : dir_(std::move(dir)), encoder_(encoder) {}
  CaptureResult store(const CaptureContent& content) override;

 private:
  std::filesystem::path dir_;
  const PngEncoder& encoder_;
};

}  // namespace host

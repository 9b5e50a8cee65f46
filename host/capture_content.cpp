/*
 * Takes a snapshot of the adapter in memory: the composed pixels in any mode and, in graphics
 * mode, the picture file's bytes too. In other modes scr stays empty.
 */
#include "host/capture_content.h"

#include <span>

#include "platform/picture_file.h"

namespace host {

CaptureContent capture_content(const platform::EgaAdapter& adapter) {
  CaptureContent content;
  if (adapter.mode == platform::DisplayMode::graphics) {
    std::vector<std::uint8_t>& bytes = content.scr.emplace();
    bytes.reserve(platform::picture_file::complete_size);
    bytes.assign(adapter.palette.registers.begin(), adapter.palette.registers.end());
    for (const int plane : platform::picture_file::plane_order) {
      // A plane the adapter's memory does not have reads as zeros.
      const std::uint8_t* data = adapter.memory.plane_data(plane, adapter.visible_page);
      if (data) {
        bytes.insert(bytes.end(), data, data + platform::picture_file::plane_bytes);
      } else {
        // The zeros fill the plane's full length, so that the planes after it keep their offsets
        // in the file.
        bytes.resize(bytes.size() + platform::picture_file::plane_bytes, 0);
      }
    }
  }
  // The fixed-size span below needs exactly this many elements, so the resize must come first.
  content.rgb.resize(platform::frame_pixels);
  platform::compose_frame(adapter, std::span<std::uint32_t, platform::frame_pixels>(content.rgb));
  return content;
}

}  // namespace host

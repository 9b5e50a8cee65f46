#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/display_memory.h"

namespace platform {

// The .scr picture file: 16-byte records, the first the 16 palette registers, then the
// visible page's bit planes, each 28,000 bytes (1,750 records). The file holds bit plane 2
// before bit plane 1.
namespace picture_file {
inline constexpr int record_length = 16;
inline constexpr int palette_bytes = 16;
inline constexpr std::size_t plane_bytes = static_cast<std::size_t>(page_bytes);
inline constexpr int records_per_plane = static_cast<int>(plane_bytes) / record_length;
inline constexpr std::array<int, 4> plane_order = {0, 2, 1, 3};
inline constexpr std::size_t complete_size = palette_bytes + plane_order.size() * plane_bytes;
static_assert(complete_size == 112'016);
}  // namespace picture_file

}  // namespace platform

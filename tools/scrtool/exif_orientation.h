#pragma once
#include <cstddef>

namespace scrtool {

// The orientation (1 to 8) that a JPEG's EXIF segment (the APP1 payload, "Exif\0\0" first)
// gives its image; 1, as stored, when the segment has none or is not readable.
int exif_orientation(const unsigned char* segment, std::size_t size);

}  // namespace scrtool

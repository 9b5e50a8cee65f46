#include "platform/display_memory.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

DisplayMemory::DisplayMemory(int kilobytes) : kilobytes_(kilobytes) {
  switch (kilobytes) {
    case 256:
      plane_count_ = 4;
      plane_size_ = 65536;
      break;
    case 128:
      plane_count_ = 4;
      plane_size_ = 32768;
      break;
    case 64:
      plane_count_ = 2;
      plane_size_ = 32768;
      break;
    default:
      // The options let only these sizes through; the core has no exceptions to report it.
      std::abort();
  }
  page_count_ = static_cast<int>(plane_size_ / page_stride);
  for (int p = 0; p < plane_count_; ++p) planes_[p].assign(plane_size_, 0);
}

void DisplayMemory::write_byte(std::uint32_t offset, std::uint8_t value) {
  if (offset >= plane_size_) return;
  for (int p = 0; p < plane_count_; ++p) {
    if (map_mask_ & (1u << p)) planes_[p][offset] = value;
  }
}

std::uint8_t DisplayMemory::plane_byte(int plane, std::uint32_t offset) const {
  if (plane >= plane_count_ || offset >= plane_size_) return 0;
  return planes_[plane][offset];
}

const std::uint8_t* DisplayMemory::plane_data(int plane, int page) const {
  if (plane >= plane_count_ || page >= page_count_) return nullptr;
  return planes_[plane].data() + page * page_stride;
}

std::uint8_t DisplayMemory::pixel(int page, int x, int y) const {
  const std::uint32_t offset = page * page_stride + y * bytes_per_row + (x >> 3);
  const int shift = 7 - (x & 7);
  std::uint8_t attribute = 0;
  for (int p = 0; p < plane_count_; ++p) attribute |= ((planes_[p][offset] >> shift) & 1) << p;
  return attribute;
}

void DisplayMemory::set_pixel(int page, int x, int y, std::uint8_t attribute) {
  const std::uint32_t offset = page * page_stride + y * bytes_per_row + (x >> 3);
  const std::uint8_t bit = 0x80 >> (x & 7);
  for (int p = 0; p < plane_count_; ++p) {
    std::uint8_t& byte = planes_[p][offset];
    byte = (attribute >> p) & 1 ? byte | bit : byte & ~bit;
  }
}

void DisplayMemory::put_plane_byte(int plane, std::uint32_t offset, std::uint8_t value) {
  if (plane < plane_count_ && offset < plane_size_) planes_[plane][offset] = value;
}

void DisplayMemory::scroll_up(int page, int rows) {
  const int kept = (screen_height - rows) * bytes_per_row;
  for (int p = 0; p < plane_count_; ++p) {
    auto begin = planes_[p].begin() + page * page_stride;
    std::copy(begin + rows * bytes_per_row, begin + page_bytes, begin);
    std::fill(begin + kept, begin + page_bytes, 0);
  }
}

void DisplayMemory::clear_page(int page) {
  for (int p = 0; p < plane_count_; ++p) {
    auto begin = planes_[p].begin() + page * page_stride;
    std::fill(begin, begin + page_stride, 0);
  }
}

void DisplayMemory::copy_page(int from, int to) {
  for (int p = 0; p < plane_count_; ++p) {
    auto source = planes_[p].begin() + from * page_stride;
    std::copy(source, source + page_stride, planes_[p].begin() + to * page_stride);
  }
}

}  // namespace platform

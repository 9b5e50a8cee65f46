#include "platform/display_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/plane_bits.h"

namespace platform {
namespace {

// Calls f(column, first, end, mask) for each display byte a run of pixels touches: first and
// end are the run's pixels within the byte (0 to 8, end exclusive), mask their bits.
template <class F>
[[gnu::always_inline]] inline void for_each_byte(int x, int count, F f) {
  const int end = x + count;
  for (int column = x >> 3; column <= (end - 1) >> 3; ++column) {
    const int first = std::max(x - 8 * column, 0);
    const int last = std::min(end - 8 * column, 8);
    const auto mask = static_cast<std::uint8_t>((0xFF >> first) & (0xFF << (8 - last)));
    f(column, first, last, mask);
  }
}

// The attributes of a run's pixels within one byte, packed as plane_bits.h describes; the
// pixels outside the run are 0.
std::uint64_t packed_attributes(const std::uint8_t* run_start, int x, int column, int first,
                                int end) {
  std::uint64_t packed = 0;
  const std::uint8_t* source = run_start + (8 * column + first - x);
  for (int i = first; i < end; ++i) packed |= std::uint64_t{*source++} << (8 * i);
  return packed;
}

// The bytes of one row in each plane the mode has, for the loops over a run: held in locals,
// named rather than indexed, so that they stay in registers (a store into a plane could alias
// a member, which would be read again at every byte, and a sanitizer build checks each index
// into an array and each read of it).
template <class Byte>
struct RowBytes {
  Byte* plane0;
  Byte* plane1;
  Byte* plane2;
  Byte* plane3;
  bool four_planes;

  // Calls f(byte, plane) for the byte at this column of each plane the mode has.
  template <class F>
  [[gnu::always_inline]] void each(int column, F f) const {
    f(plane0[column], 0);
    f(plane1[column], 1);
    if (!four_planes) return;
    f(plane2[column], 2);
    f(plane3[column], 3);
  }
};

template <class Planes>
[[gnu::always_inline]] inline auto row_bytes(Planes& planes, int plane_count, std::uint32_t row) {
  using Byte = std::remove_reference_t<decltype(planes[0][0])>;
  return RowBytes<Byte>{planes[0].data() + row, planes[1].data() + row, planes[2].data() + row,
                        planes[3].data() + row, plane_count == 4};
}

}  // namespace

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
  // A plane the mode lacks is kept too, never written and so always 0, so that a read of a
  // word can take all four planes, as the pixels read with 0 there.
  for (auto& plane : planes_) plane.assign(plane_size_, 0);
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

void DisplayMemory::read_run(int page, int y, int x, int count, std::uint8_t* attributes) const {
  const auto row = row_bytes(planes_, plane_count_, page * page_stride + y * bytes_per_row);
  for_each_byte(x, count, [&](int column, int first, int end, std::uint8_t) {
    std::uint64_t packed = 0;
    row.each(column, [&](std::uint8_t byte, int p) { packed |= spread_table[byte] << p; });
    std::uint8_t* out = attributes + (8 * column + first - x);
    for (int i = first; i < end; ++i) *out++ = static_cast<std::uint8_t>(packed >> (8 * i));
  });
}

void DisplayMemory::write_run(int page, int y, int x, int count, const std::uint8_t* attributes) {
  const auto row = row_bytes(planes_, plane_count_, page * page_stride + y * bytes_per_row);
  for_each_byte(x, count, [&](int column, int first, int end, std::uint8_t mask) {
    const std::uint64_t packed = packed_attributes(attributes, x, column, first, end);
    row.each(column, [&](std::uint8_t& byte, int p) {
      byte = static_cast<std::uint8_t>((byte & ~mask) | (gather_plane(packed, p) & mask));
    });
  });
}

void DisplayMemory::xor_run(int page, int y, int x, int count, const std::uint8_t* attributes) {
  const auto row = row_bytes(planes_, plane_count_, page * page_stride + y * bytes_per_row);
  for_each_byte(x, count, [&](int column, int first, int end, std::uint8_t mask) {
    const std::uint64_t packed = packed_attributes(attributes, x, column, first, end);
    row.each(column, [&](std::uint8_t& byte, int p) { byte ^= gather_plane(packed, p) & mask; });
  });
}

void DisplayMemory::fill_run(int page, int y, int x, int count, std::uint8_t attribute) {
  const PageWords words = page_words(page);
  const int last = x + count - 1;
  const PixelWord fill = PixelWord::uniform(attribute);
  for (int index = x >> 6; index <= last >> 6; ++index) {
    const int from = std::max(x - 64 * index, 0);
    const int to = std::min(last - 64 * index, 63);
    words.fill(y, 64 * index, (~std::uint64_t{0} >> from) & (~std::uint64_t{0} << (63 - to)), fill);
  }
}

void DisplayMemory::fill_column(int page, int x, int y, int count, std::uint8_t attribute) {
  const std::uint32_t top = page * page_stride + y * bytes_per_row + (x >> 3);
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
  for (int p = 0; p < plane_count_; ++p) {
    std::uint8_t* byte = planes_[p].data() + top;
    const std::uint8_t bits = (attribute >> p) & 1 ? bit : 0x00;
    for (int i = 0; i < count; ++i, byte += bytes_per_row) {
      *byte = static_cast<std::uint8_t>((*byte & ~bit) | bits);
    }
  }
}

void DisplayMemory::put_bytes(std::uint32_t offset, std::span<const std::uint8_t> bytes,
                              std::uint8_t foreground) {
  if (offset >= plane_size_) return;
  const std::size_t count = std::min<std::size_t>(bytes.size(), plane_size_ - offset);
  if (count == 0) return;
  for (int p = 0; p < plane_count_; ++p) {
    std::uint8_t* at = planes_[p].data() + offset;
    if ((foreground >> p) & 1) {
      std::memcpy(at, bytes.data(), count);
    } else {
      std::memset(at, 0, count);
    }
  }
}

void DisplayMemory::scroll_up(int page, int rows) {
  const int kept = (screen_height - rows) * bytes_per_row;
  for (int p = 0; p < plane_count_; ++p) {
    auto begin = planes_[p].begin() + page * page_stride;
    std::copy(begin + rows * bytes_per_row, begin + page_bytes, begin);
    std::fill(begin + kept, begin + page_bytes, std::uint8_t{0});
  }
}

void DisplayMemory::clear_page(int page) {
  for (int p = 0; p < plane_count_; ++p) {
    auto begin = planes_[p].begin() + page * page_stride;
    std::fill(begin, begin + page_stride, std::uint8_t{0});
  }
}

void DisplayMemory::copy_page(int from, int to) {
  for (int p = 0; p < plane_count_; ++p) {
    auto source = planes_[p].begin() + from * page_stride;
    std::copy(source, source + page_stride, planes_[p].begin() + to * page_stride);
  }
}

}  // namespace platform

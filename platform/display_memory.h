#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

inline constexpr int screen_width = 640;
inline constexpr int screen_height = 350;
// The 350 lines as a 4:3 monitor showed them, in square pixels at the same width.
inline constexpr int four_three_height = 480;
inline constexpr int bytes_per_row = screen_width / 8;
inline constexpr int page_bytes = bytes_per_row * screen_height;  // 28,000
inline constexpr std::uint32_t page_stride = 32768;               // page 1 starts here
inline constexpr int plane_slots = 4;
inline constexpr int row_words = screen_width / 64;  // a row as ten words of 64 pixels

// Eight plane bytes loaded as one word hold the leftmost pixel in bit 63 only when read
// big-endian; this turns a loaded word into that order, and back.
inline std::uint64_t pixel_order(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
  return word;
}

// Sixty-four pixels of a row (x from 64 * index) as the planes hold them, one 64-bit word per
// plane, bit 63 the leftmost pixel; 0 for the planes the mode lacks.
struct PixelWord {
  std::array<std::uint64_t, plane_slots> planes{};

  // Sixty-four pixels of one attribute, 0 to 15.
  static constexpr PixelWord uniform(std::uint8_t attribute) {
    PixelWord word;
    for (int p = 0; p < plane_slots; ++p) word.planes[p] = 0 - std::uint64_t{attribute >> p & 1u};
    return word;
  }

  // The pixels that hold the same attribute in both words, as bits.
  constexpr std::uint64_t same_as(const PixelWord& other) const {
    std::uint64_t differ = 0;
    for (int p = 0; p < plane_slots; ++p) differ |= planes[p] ^ other.planes[p];
    return ~differ;
  }

  // The pixels that hold this attribute. Planes the mode lacks read as 0, as pixel() has them,
  // so an attribute with bits there matches nothing.
  constexpr std::uint64_t matching(std::uint8_t attribute) const {
    return attribute >> plane_slots ? 0 : same_as(uniform(attribute));
  }
};

// The adapter's display memory: four bit planes, plane k holding bit k of each pixel's
// attribute, written through the Sequencer's Map Mask in write mode 0 with all bits enabled.
// Within a byte, bit 7 is the leftmost pixel, as the adapter shifts bytes out MSB first.
class DisplayMemory {
 public:
  // kilobytes is 64, 128 or 256. With 64 KB the 640 x 350 mode chains the planes in pairs, so
  // only the two low planes hold bits and only attributes 0 to 3 can be shown.
  explicit DisplayMemory(int kilobytes = 256);

  int kilobytes() const { return kilobytes_; }
  int plane_count() const { return plane_count_; }
  int page_count() const { return page_count_; }
  std::uint32_t plane_size() const { return plane_size_; }

  std::uint8_t map_mask() const { return map_mask_; }
  void select_planes(std::uint8_t mask) { map_mask_ = mask & 0x0F; }

  // Stores a byte into every enabled plane; offsets past the end of a plane are lost, as on
  // an adapter with less memory.
  void write_byte(std::uint32_t offset, std::uint8_t value);
  std::uint8_t plane_byte(int plane, std::uint32_t offset) const;
  const std::uint8_t* plane_data(int plane, int page) const;

  std::uint8_t pixel(int page, int x, int y) const;
  void set_pixel(int page, int x, int y, std::uint8_t attribute);
  // Runs of `count` pixels of row y from x, done a display byte and its mask at a time (the
  // fill a word of 64 pixels at a time). Like pixel and set_pixel they reach every plane the
  // mode has, whatever the Map Mask says; the run lies within the row.
  void read_run(int page, int y, int x, int count, std::uint8_t* attributes) const;
  void write_run(int page, int y, int x, int count, const std::uint8_t* attributes);
  void xor_run(int page, int y, int x, int count, const std::uint8_t* attributes);
  void fill_run(int page, int y, int x, int count, std::uint8_t attribute);
  // The same down a column: `count` pixels of column x from row y.
  void fill_column(int page, int x, int y, int count, std::uint8_t attribute);
  // Word `index` of row y, index 0 to row_words - 1; inline, since a fill reads a few for each
  // row it spans.
  PixelWord pixel_word(int page, int y, int index) const {
    const std::uint32_t offset = page * page_stride + y * bytes_per_row + 8 * index;
    PixelWord word;
    for (int p = 0; p < plane_slots; ++p) {
      std::uint64_t bits;
      std::memcpy(&bits, planes_[p].data() + offset, sizeof bits);
      word.planes[p] = pixel_order(bits);
    }
    return word;
  }
  // Replaces one plane's byte whatever the Map Mask says (text cells, scrolling).
  void put_plane_byte(int plane, std::uint32_t offset, std::uint8_t value);
  void clear_page(int page);
  // Moves a page's pixel rows up by `rows`, clearing the rows that come free at the bottom.
  void scroll_up(int page, int rows);
  void copy_page(int from, int to);

 private:
  int kilobytes_;
  int plane_count_;
  int page_count_;
  std::uint32_t plane_size_;
  std::uint8_t map_mask_ = 0x0F;
  std::array<std::vector<std::uint8_t>, plane_slots> planes_;
};

}  // namespace platform

#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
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
inline constexpr int row_words = screen_width / 64;    // a row as ten words of 64 pixels
inline constexpr int last_word_x = screen_width - 64;  // where the last 64 pixels of a row start

// Eight plane bytes loaded as one word hold the leftmost pixel in bit 63 only when read
// big-endian; this turns a loaded word into that order, and back.
inline std::uint64_t pixel_order(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
  return word;
}

// Sixty-four pixels of a row as the planes hold them, one 64-bit word per plane, bit 63 the
// leftmost pixel; 0 for the planes the mode lacks. Its steps, and those of PageWords, are
// inlined by force: a sanitizer build leaves them out of line, and a fill takes each a few
// times for every row. The planes are named fields, not an array: a fill keeps its words and
// its PageWords in locals, which the compiler holds in registers only when nothing indexes
// them (a sanitizer build checks each index into an array, and the check keeps the array in
// memory, every read of it checked again).
struct PixelWord {
  static_assert(plane_slots == 4);
  std::uint64_t plane0 = 0;
  std::uint64_t plane1 = 0;
  std::uint64_t plane2 = 0;
  std::uint64_t plane3 = 0;

  // Sixty-four pixels of one attribute, 0 to 15.
  [[gnu::always_inline]] static constexpr PixelWord uniform(std::uint8_t attribute) {
    const auto plane = [attribute](int p) { return 0 - std::uint64_t{attribute >> p & 1u}; };
    return {plane(0), plane(1), plane(2), plane(3)};
  }

  // The pixels that hold the same attribute in both words, as bits.
  [[gnu::always_inline]] constexpr std::uint64_t same_as(const PixelWord& other) const {
    return ~((plane0 ^ other.plane0) | (plane1 ^ other.plane1) | (plane2 ^ other.plane2) |
             (plane3 ^ other.plane3));
  }

  // The pixels that hold this attribute. Planes the mode lacks read as 0, as pixel() has them,
  // so an attribute with bits there matches nothing.
  constexpr std::uint64_t matching(std::uint8_t attribute) const {
    return attribute >> plane_slots ? 0 : same_as(uniform(attribute));
  }
};

// The 64 pixels of one plane from this byte on, as a word in pixel order.
[[gnu::always_inline]] inline std::uint64_t load_pixels(const std::uint8_t* at) {
  std::uint64_t bits;
  std::memcpy(&bits, at, sizeof bits);
  return pixel_order(bits);
}

// The words of one page, for code that reads and writes many of them (a fill): the planes'
// addresses taken once, so that each write into display memory does not make it look them up
// again. Words start at any byte of a row: x is a multiple of 8 up to last_word_x.
class PageWords {
 public:
  // Where the word of row y from x starts in each plane of a page.
  static std::size_t word_offset(int y, int x) {
    return static_cast<std::size_t>(y) * bytes_per_row + static_cast<std::size_t>(x) / 8;
  }

  [[gnu::always_inline]] PixelWord read(int y, int x) const {
    const std::size_t offset = word_offset(y, x);
    // Each plane loaded straight into place: a word made empty first costs a clear of its own.
    return {load_pixels(plane0_ + offset), load_pixels(plane1_ + offset),
            load_pixels(plane2_ + offset), load_pixels(plane3_ + offset)};
  }

  // Writes the attribute of `fill` (a uniform word, made once for many writes) into those of
  // the 64 pixels from x whose bits are set in `pixels`, on every plane the mode has.
  [[gnu::always_inline]] void fill(int y, int x, std::uint64_t pixels,
                                   const PixelWord& fill) const {
    const std::size_t offset = word_offset(y, x);
    const std::uint64_t mask = pixel_order(pixels);
    fill_plane(plane0_ + offset, mask, fill.plane0);
    fill_plane(plane1_ + offset, mask, fill.plane1);
    // With 64 KB the mode has the two low planes only.
    if (plane_count_ == 2) return;
    fill_plane(plane2_ + offset, mask, fill.plane2);
    fill_plane(plane3_ + offset, mask, fill.plane3);
  }

  // The same, over the word as `read` gave it just now: nothing written since, so that only
  // the stores remain.
  [[gnu::always_inline]] void fill_read(int y, int x, std::uint64_t pixels, const PixelWord& fill,
                                        const PixelWord& read) const {
    const std::size_t offset = word_offset(y, x);
    store_pixels(plane0_ + offset, (read.plane0 & ~pixels) | (fill.plane0 & pixels));
    store_pixels(plane1_ + offset, (read.plane1 & ~pixels) | (fill.plane1 & pixels));
    if (plane_count_ == 2) return;
    store_pixels(plane2_ + offset, (read.plane2 & ~pixels) | (fill.plane2 & pixels));
    store_pixels(plane3_ + offset, (read.plane3 & ~pixels) | (fill.plane3 & pixels));
  }

 private:
  friend class DisplayMemory;
  [[gnu::always_inline]] static void store_pixels(std::uint8_t* at, std::uint64_t word) {
    const std::uint64_t bits = pixel_order(word);
    std::memcpy(at, &bits, sizeof bits);
  }

  PageWords(std::array<std::uint8_t*, plane_slots> planes, int plane_count)
      : plane0_(planes[0]),
        plane1_(planes[1]),
        plane2_(planes[2]),
        plane3_(planes[3]),
        plane_count_(plane_count) {}

  [[gnu::always_inline]] static void fill_plane(std::uint8_t* at, std::uint64_t mask,
                                                std::uint64_t fill) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    word = (word & ~mask) | (fill & mask);
    std::memcpy(at, &word, sizeof word);
  }

  // The page's first byte in each plane, those the mode lacks too (they stay 0).
  std::uint8_t* plane0_;
  std::uint8_t* plane1_;
  std::uint8_t* plane2_;
  std::uint8_t* plane3_;
  int plane_count_;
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
  // The words of a page, to read and write 64 pixels at a time.
  [[gnu::always_inline]] PageWords page_words(int page) {
    const std::size_t start = page * page_stride;
    return PageWords({planes_[0].data() + start, planes_[1].data() + start,
                      planes_[2].data() + start, planes_[3].data() + start},
                     plane_count_);
  }
  // The 64 pixels of row y from x (a multiple of 8 up to last_word_x).
  PixelWord pixel_word(int page, int y, int x) const {
    const std::size_t offset = page * page_stride + PageWords::word_offset(y, x);
    return {load_pixels(planes_[0].data() + offset), load_pixels(planes_[1].data() + offset),
            load_pixels(planes_[2].data() + offset), load_pixels(planes_[3].data() + offset)};
  }
  // Replaces bytes of one pixel row whatever the Map Mask says (a line of a run of text cells,
  // one byte a cell): `bytes` from offset on, on each plane the bits where the foreground has
  // that plane's bit and 0 elsewhere. Bytes past the memory the planes have are left out. A
  // plane's bytes in one copy, as a help page writes 2,000 cells of 14 lines.
  void put_bytes(std::uint32_t offset, std::span<const std::uint8_t> bytes,
                 std::uint8_t foreground);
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

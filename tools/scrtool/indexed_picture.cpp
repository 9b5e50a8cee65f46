#include "tools/scrtool/indexed_picture.h"

#include <algorithm>

#include "platform/palette.h"

namespace scrtool {
namespace {

std::uint32_t key_of(const Rgb& c) {
  return static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2];
}

std::uint32_t key_of_register(const PaletteRecord& registers, std::size_t a) {
  return platform::display_colour_rgb(registers[a]);
}

// Whether some register shows the colour.
bool holds(const PaletteRecord& registers, std::uint32_t colour) {
  return std::any_of(registers.begin(), registers.end(), [&](std::uint8_t shown) {
    return platform::display_colour_rgb(shown) == colour;
  });
}

// An indexed PNG's palette of at most 16 display colours as registers, in its order; of its
// palette only the first entries count.
std::optional<PaletteRecord> palette_registers(const ImageHeader& header, std::size_t entries) {
  if (entries == 0 || entries > 16) return std::nullopt;
  PaletteRecord registers = platform::Palette::default_registers();
  for (std::size_t i = 0; i < entries; ++i) {
    const int colour = display_colour_of(header.palette[i]);
    if (colour < 0) return std::nullopt;
    registers[i] = static_cast<std::uint8_t>(colour);
  }
  return registers;
}

// Whether the PNG's palette (its first entries) lists the record's colours in the record's order.
bool palette_in_record_order(const ImageHeader& header, std::size_t entries,
                             const PaletteRecord& record) {
  if (entries == 0 || entries > record.size()) return false;
  for (std::size_t i = 0; i < entries; ++i) {
    if (key_of(header.palette[i]) != key_of_register(record, i)) return false;
  }
  return true;
}

// Registers for these colours: each where the default palette has it, the rest on the
// attributes left, in order; attributes no colour needs keep the default's.
PaletteRecord arranged(const std::vector<std::uint32_t>& colours) {
  PaletteRecord registers = platform::Palette::default_registers();
  std::array<bool, 16> taken{};
  std::vector<int> rest;
  for (const std::uint32_t colour : colours) {
    const int number = display_colour_of({static_cast<std::uint8_t>(colour >> 16),
                                          static_cast<std::uint8_t>(colour >> 8),
                                          static_cast<std::uint8_t>(colour)});
    const auto at = std::find(registers.begin(), registers.end(), number);
    if (at != registers.end()) {
      taken[at - registers.begin()] = true;
    } else {
      rest.push_back(number);
    }
  }
  std::size_t a = 0;
  for (const int number : rest) {
    while (a < taken.size() && taken[a]) ++a;
    if (a == taken.size()) break;  // more colours than registers: never asked for
    registers[a] = static_cast<std::uint8_t>(number);
    taken[a] = true;
  }
  return registers;
}

// The image's colours in the order they first appear; empty when there are more than 16.
std::vector<std::uint32_t> distinct_colours(const std::vector<std::uint32_t>& colours) {
  std::vector<std::uint32_t> distinct;
  for (const std::uint32_t colour : colours) {
    if (!distinct.empty() && distinct.back() == colour) continue;
    if (std::find(distinct.begin(), distinct.end(), colour) != distinct.end()) continue;
    if (distinct.size() == 16) return {};
    distinct.push_back(colour);
  }
  return distinct;
}

}  // namespace

int display_colour_of(const Rgb& rgb) {
  for (int colour = 0; colour < platform::display_colour_count; ++colour) {
    if (platform::display_colour_rgb(static_cast<std::uint8_t>(colour)) == key_of(rgb)) {
      return colour;
    }
  }
  return -1;
}

std::optional<PaletteRecord> own_palette(const ImageHeader& header) {
  if (std::any_of(header.palette_alpha.begin(), header.palette_alpha.end(),
                  [](std::uint8_t a) { return a < 255; })) {
    return std::nullopt;
  }
  if (header.record && std::all_of(header.palette.begin(), header.palette.end(), [&](const Rgb& c) {
        return holds(*header.record, key_of(c));
      })) {
    return header.record;
  }
  return palette_registers(header, header.palette.size());
}

std::optional<ScrPicture> exact_picture(const ImageHeader& header,
                                        const std::vector<std::uint32_t>& colours,
                                        const std::vector<std::uint8_t>& indices, bool opaque) {
  const std::size_t pixels = static_cast<std::size_t>(screen_width) * screen_height;
  // Any image of the screen's size holding nothing but display colours, at most 16 of them, is
  // a picture already (to-png's RGB export, say): dithering would only change it.
  if (!opaque || colours.size() != pixels) return std::nullopt;
  const bool indexed = !header.palette.empty() && indices.size() == pixels;
  if (indexed && std::any_of(indices.begin(), indices.end(),
                             [&](std::uint8_t i) { return i >= header.palette.size(); })) {
    return std::nullopt;
  }
  // An editor may pad the palette (to 256 entries, say): entries past the 16 registers that no
  // pixel uses do not count.
  const std::size_t entries =
      indexed && header.palette.size() > 16 &&
              std::all_of(indices.begin(), indices.end(), [](std::uint8_t i) { return i < 16; })
          ? 16
          : header.palette.size();
  const std::vector<std::uint32_t> distinct = distinct_colours(colours);
  if (distinct.empty()) return std::nullopt;
  for (const std::uint32_t colour : distinct) {
    if (display_colour_of({static_cast<std::uint8_t>(colour >> 16),
                           static_cast<std::uint8_t>(colour >> 8),
                           static_cast<std::uint8_t>(colour)}) < 0) {
      return std::nullopt;
    }
  }
  ScrPicture picture;
  bool by_index = false;
  const auto palette = palette_registers(header, entries);
  if (header.record && std::all_of(distinct.begin(), distinct.end(),
                                   [&](std::uint32_t c) { return holds(*header.record, c); })) {
    picture.palette = *header.record;
    by_index = indexed && palette_in_record_order(header, entries, *header.record);
  } else if (palette) {
    picture.palette = *palette;
    by_index = indexed;
  } else {
    picture.palette = arranged(distinct);
  }
  if (by_index) {
    picture.attributes = indices;
    return picture;
  }
  // Each colour on the first register that shows it.
  std::vector<std::uint8_t> attribute_of(distinct.size());
  for (std::size_t d = 0; d < distinct.size(); ++d) {
    std::size_t a = 0;
    while (a < 16 && key_of_register(picture.palette, a) != distinct[d]) ++a;
    if (a == 16) return std::nullopt;
    attribute_of[d] = static_cast<std::uint8_t>(a);
  }
  std::size_t last = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    if (colours[i] != distinct[last]) {
      last = static_cast<std::size_t>(std::find(distinct.begin(), distinct.end(), colours[i]) -
                                      distinct.begin());
    }
    picture.attributes[i] = attribute_of[last];
  }
  return picture;
}

}  // namespace scrtool

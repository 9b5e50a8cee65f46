/*
 * Turns the emulated screen into pixels on an SDL surface, touching as little of it as it can.
 * Each draw composes a fresh frame, compares it with the one last shown and finds the box around
 * the differences; the tap tables, built by layout for the current surface size, turn that box
 * into output pixels to scale again. A new surface, a new size, a changed note or a forced call
 * repaints bars, picture and note together. The frame buffers, the taps and the box of the last
 * drawn note carry over between calls, so calls must not overlap.
 */
#include "host/window/frame.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/font_8x14.h"

namespace host {
namespace {

constexpr int width = platform::screen_width;
constexpr int height = platform::screen_height;
constexpr int glyph_w = platform::glyph_width;
constexpr int glyph_h = platform::glyph_height;
constexpr int note_padding = 3;  // around the note's text, in glyph pixels
// Colours here are 0xRRGGBB whatever the surface's format; map converts them before they are
// written.
constexpr std::uint32_t note_ok_rgb = 0x005500;
constexpr std::uint32_t note_failed_rgb = 0xAA0000;
constexpr std::uint32_t note_text_rgb = 0xFFFFFF;

// Red and blue are mixed in one multiplication, green in another, so no channel runs into its
// neighbour. The weight must be 0 to 256: the two factors then add up to 256 and the largest sum,
// 0xFF00FF * 256, still fits 32 bits. Fractions are dropped: black to 0x0000FF at weight 64 gives
// 255 * 64 / 256 = 63.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  if (weight == 0 || a == b) return a;
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t rb = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8;
  const std::uint32_t g = ((a & 0x00FF00) * keep + (b & 0x00FF00) * weight) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

// There is no bounds check, so x and y must lie inside the surface. Rows are stepped by pitch,
// since a row may be padded beyond its pixels.
void put_pixel(SDL_Surface* surface, int x, int y, std::uint32_t pixel) {
  const int bpp = surface->format->BytesPerPixel;
  auto* at = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch + x * bpp;
  if (bpp == 4) {
    std::memcpy(at, &pixel, 4);
  } else if (bpp == 2) {
    const auto value = static_cast<std::uint16_t>(pixel);
    std::memcpy(at, &value, 2);
  } else {
    std::memcpy(at, &pixel, static_cast<std::size_t>(bpp));  // little-endian: the low bytes
  }
}

// For each output pixel along one axis, the two source pixels of the sharp scaling and the
// weight of the second: the source is enlarged by the whole factor that first covers the
// output, then sampled linearly at each output pixel's centre.
template <typename Tap>
std::vector<Tap> make_taps(int source, int output) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(output, 0)));
  if (output <= 0) return taps;
  // Rounded up, so the enlarged source is never smaller than the output; that keeps doubled below
  // from going negative and the divisions rounding down. Source 4 and output 6 give factor 2 and 8
  // enlarged pixels. Output pixel 0 falls inside source pixel 0 (weight 0), while pixel 1 has
  // doubled = 3 * 8 - 6 = 18, first 1, fraction 6, and so mixes source pixels 0 and 1 at 6 * 256 /
  // 12 = 128, half each.
  const long long factor = (output + source - 1) / source;
  const long long enlarged = source * factor;
  for (int i = 0; i < output; ++i) {
    // The centre of output pixel i in enlarged pixels, minus one half, times 2 * output.
    const long long doubled = (2LL * i + 1) * enlarged - output;
    const long long first = doubled / (2LL * output);
    const long long fraction = doubled - first * 2LL * output;
    // Without the limit, the last output pixel of an exact multiple would name a source pixel past
    // the end.
    const long long second = std::min(first + 1, enlarged - 1);
    Tap tap;
    tap.first = static_cast<std::uint16_t>(first / factor);
    tap.second = static_cast<std::uint16_t>(second / factor);
    tap.weight =
        tap.first == tap.second ? 0 : static_cast<std::uint16_t>(fraction * 256 / (2LL * output));
    taps[static_cast<std::size_t>(i)] = tap;
  }
  return taps;
}

// The span of output pixels whose taps read any source pixel in [first, last].
template <typename Tap>
std::pair<int, int> output_span(const std::vector<Tap>& taps, int first, int last) {
  // Gives {-1, -1} when no tap reads the range, which happens when the picture is shrunk so far
  // that source pixels are skipped. A second pixel of weight 0 still counts, so the span can be
  // slightly too wide but never too narrow.
  int low = -1, high = -1;
  for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
    const Tap& tap = taps[static_cast<std::size_t>(i)];
    if (tap.second >= first && tap.first <= last) {
      if (low < 0) low = i;
      high = i;
    }
  }
  return {low, high};
}

}  // namespace

// Both buffers get the full frame size once; draw swaps them and hands one to a span of fixed
// length, so neither may be resized.
WindowFrame::WindowFrame(Aspect aspect)
    : aspect_(aspect), frame_(platform::frame_pixels), shown_(platform::frame_pixels) {}

SDL_Rect WindowFrame::picture_rect(int output_width, int output_height, Aspect aspect) {
  const int shape_w = platform::screen_width;
  const int shape_h = shape_height(aspect);
  int w = output_width;
  // Full width is tried first, then full height if that is too tall. For a shape of 640 by 480 in
  // an output of 1000 by 600, the height would be 750, so it becomes 600 with a width of 800,
  // leaving 100 pixels on each side.
  int h = static_cast<int>(static_cast<long long>(w) * shape_h / shape_w);
  if (h > output_height) {
    h = output_height;
    w = static_cast<int>(static_cast<long long>(h) * shape_w / shape_h);
  }
  return {(output_width - w) / 2, (output_height - h) / 2, std::max(w, 1), std::max(h, 1)};
}

void WindowFrame::set_note(const WindowNote& note) {
  // An equal note is dropped here, because a changed one costs a full repaint: the bars may change
  // colour and the old box must be painted over.
  if (note == note_) return;
  note_ = note;
  note_changed_ = true;
}

void WindowFrame::layout(int output_width, int output_height) {
  output_w_ = output_width;
  output_h_ = output_height;
  // The taps depend on the picture's size, so the rectangle comes first.
  picture_ = picture_rect(output_width, output_height, aspect_);
  columns_ = make_taps<Tap>(width, picture_.w);
  rows_ = make_taps<Tap>(height, picture_.h);
}

std::uint32_t WindowFrame::map(SDL_Surface* surface, std::uint32_t rgb) const {
  const SDL_PixelFormat* f = surface->format;
  // With 8 bits per channel in 4 bytes, shifting is enough, and Amask makes the pixel opaque where
  // the format has alpha. Other formats go through SDL.
  if (f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0) {
    return ((rgb >> 16 & 0xFF) << f->Rshift) | ((rgb >> 8 & 0xFF) << f->Gshift) |
           ((rgb & 0xFF) << f->Bshift) | f->Amask;
  }
  return SDL_MapRGB(f, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                    static_cast<Uint8>(rgb));
}

std::vector<SDL_Rect> WindowFrame::draw(const platform::EgaAdapter& adapter, SDL_Surface* surface,
                                        bool force) {
  std::vector<SDL_Rect> drawn;
  if (!surface || surface->w <= 0 || surface->h <= 0) return drawn;
  platform::compose_frame(adapter, std::span<std::uint32_t, platform::frame_pixels>(
                                       frame_.data(), platform::frame_pixels));
  // Another surface, or one of another size, cannot be assumed to hold the last picture, so
  // comparing frames would leave parts of it undrawn.
  if (surface != surface_ || surface->w != output_w_ || surface->h != output_h_) {
    surface_ = surface;
    layout(surface->w, surface->h);
    force = true;
  }
  if (note_changed_) force = true;

  // The box around what changed, in screen pixels.
  int first_row = height, last_row = -1, first_col = width, last_col = -1;
  if (!force) {
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* now = frame_.data() + y * width;
      const std::uint32_t* was = shown_.data() + y * width;
      if (std::memcmp(now, was, width * sizeof(std::uint32_t)) == 0) continue;
      // The row is known to differ somewhere, which is what stops both searches inside the row.
      int left = 0;
      while (now[left] == was[left]) ++left;
      int right = width - 1;
      while (now[right] == was[right]) --right;
      first_row = std::min(first_row, y);
      last_row = y;
      first_col = std::min(first_col, left);
      last_col = std::max(last_col, right);
    }
    if (last_row < 0) return drawn;
  } else {
    first_row = 0, last_row = height - 1, first_col = 0, last_col = width - 1;
  }
  // Must come before the scaling, which reads shown_. The older frame becomes the buffer for the
  // next compose.
  shown_.swap(frame_);

  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (force) {
    fill_outside(surface);
    scale_rows(surface, 0, picture_.h - 1, 0, picture_.w - 1);
    draw_note(surface);
    note_changed_ = false;
    drawn.push_back({0, 0, surface->w, surface->h});
  } else {
    const auto [y0, y1] = output_span(rows_, first_row, last_row);
    const auto [x0, x1] = output_span(columns_, first_col, last_col);
    // Changes that no output pixel reads leave nothing to draw.
    if (y0 >= 0 && x0 >= 0) {
      scale_rows(surface, y0, y1, x0, x1);
      SDL_Rect rect{picture_.x + x0, picture_.y + y0, x1 - x0 + 1, y1 - y0 + 1};
      // A note over the picture stays on top of it.
      SDL_Rect overlap;
      // The scaling has just painted over part of the note, so the whole note is drawn again and
      // the reported rectangle grows to include it.
      if (!note_.text.empty() && SDL_IntersectRect(&rect, &drawn_note_, &overlap)) {
        draw_note(surface);
        SDL_UnionRect(&rect, &drawn_note_, &rect);
      }
      drawn.push_back(rect);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return drawn;
}

void WindowFrame::scale_rows(SDL_Surface* surface, int first_row, int last_row, int first_col,
                             int last_col) const {
  // The two source rows of each output row, scaled across; the last two are kept, as
  // neighbouring output rows mostly read the same ones.
  std::vector<std::uint32_t> across[2];
  int across_row[2] = {-1, -1};
  const int span = last_col - first_col + 1;
  auto scaled_row = [&](int source_row, int keep_row) -> const std::uint32_t* {
    for (int k = 0; k < 2; ++k) {
      if (across_row[k] == source_row) return across[k].data();
    }
    // The lower numbered row is replaced, as rows are visited downwards, unless it is keep_row,
    // whose buffer the caller still reads. After output rows mixing 0 and 1, a mix of 1 and 2
    // finds row 1 ready and puts row 2 in place of row 0.
    int k = across_row[0] < across_row[1] ? 0 : 1;
    if (across_row[k] == keep_row) k = 1 - k;
    across[k].resize(static_cast<std::size_t>(span));
    across_row[k] = source_row;
    const std::uint32_t* row = shown_.data() + source_row * width;
    for (int x = 0; x < span; ++x) {
      const Tap& tap = columns_[static_cast<std::size_t>(first_col + x)];
      across[k][static_cast<std::size_t>(x)] = blend(row[tap.first], row[tap.second], tap.weight);
    }
    return across[k].data();
  };
  const SDL_PixelFormat* f = surface->format;
  // When the surface stores pixels as 0xRRGGBB too, only the alpha bits are added and the
  // per-pixel map call is saved.
  const bool direct = f->BytesPerPixel == 4 && f->Rshift == 16 && f->Gshift == 8 &&
                      f->Bshift == 0 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
  for (int y = first_row; y <= last_row; ++y) {
    const Tap& tap = rows_[static_cast<std::size_t>(y)];
    const std::uint32_t* upper = scaled_row(tap.first, -1);
    const std::uint32_t* lower = tap.weight ? scaled_row(tap.second, tap.first) : nullptr;
    const int out_y = picture_.y + y;
    auto* out = reinterpret_cast<std::uint8_t*>(surface->pixels) + out_y * surface->pitch;
    for (int x = 0; x < span; ++x) {
      const std::uint32_t rgb = lower ? blend(upper[x], lower[x], tap.weight) : upper[x];
      if (direct) {
        const std::uint32_t pixel = rgb | f->Amask;
        std::memcpy(out + (picture_.x + first_col + x) * 4, &pixel, 4);
      } else {
        put_pixel(surface, picture_.x + first_col + x, out_y, map(surface, rgb));
      }
    }
  }
}

void WindowFrame::fill_outside(SDL_Surface* surface) const {
  const std::uint32_t rgb =
      note_.border_flash ? (note_.failed ? note_failed_rgb : note_ok_rgb) : 0x000000;
  const std::uint32_t pixel = map(surface, rgb);
  // The top and bottom bars take the full width and the side bars only the picture's height, so
  // the four never overlap.
  const SDL_Rect bars[4] = {
      {0, 0, surface->w, picture_.y},
      {0, picture_.y + picture_.h, surface->w, surface->h - picture_.y - picture_.h},
      {0, picture_.y, picture_.x, picture_.h},
      {picture_.x + picture_.w, picture_.y, surface->w - picture_.x - picture_.w, picture_.h},
  };
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, pixel);
  }
}

// Below the picture when the bar there holds a line of text, else over the picture's bottom
// left corner (the window's own drawing: display memory never changes).
SDL_Rect WindowFrame::note_rect() const {
  const int bar = output_h_ - picture_.y - picture_.h;
  int scale = std::max(1, picture_.h / platform::four_three_height);
  while (scale > 1 && bar < (glyph_h + 2 * note_padding) * scale) --scale;
  const int box_h = (glyph_h + 2 * note_padding) * scale;
  const int max_chars = std::max(1, (output_w_ - 2 * note_padding * scale) / (glyph_w * scale));
  const int chars = std::min(static_cast<int>(note_.text.size()), max_chars);
  const int box_w = chars * glyph_w * scale + 2 * note_padding * scale;
  const int x = std::max(0, picture_.x);
  // At 20 pixels of box height per scale step, a bar of 50 brings scale 3 down to 2; the box of 40
  // then sits 5 pixels below the picture.
  const int y = bar >= box_h ? picture_.y + picture_.h + (bar - box_h) / 2
                             : std::max(0, picture_.y + picture_.h - box_h);
  return {x, y, std::min(box_w, output_w_ - x), std::min(box_h, output_h_ - y)};
}

void WindowFrame::draw_note(SDL_Surface* surface) {
  // Cleared first, so that a removed note leaves no box for later partial draws to test against.
  drawn_note_ = {};
  if (note_.text.empty()) return;
  const SDL_Rect box = note_rect();
  if (box.w <= 0 || box.h <= 0) return;
  drawn_note_ = box;
  const int scale = box.h / (glyph_h + 2 * note_padding);
  SDL_FillRect(surface, &box, map(surface, note_.failed ? note_failed_rgb : note_ok_rgb));
  const std::uint32_t ink = map(surface, note_text_rgb);
  const int left = box.x + note_padding * scale;
  const int top = box.y + note_padding * scale;
  const int chars = (box.w - 2 * note_padding * scale) / (glyph_w * scale);
  for (int i = 0; i < chars && i < static_cast<int>(note_.text.size()); ++i) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    const auto& glyph = platform::font_8x14[static_cast<std::uint8_t>(note_.text[i])];
    for (int gy = 0; gy < glyph_h; ++gy) {
      for (int gx = 0; gx < glyph_w; ++gx) {
        // The highest bit of a glyph row is its leftmost pixel.
        if (!(glyph[gy] & (0x80 >> gx))) continue;
        const SDL_Rect dot{left + (i * glyph_w + gx) * scale, top + gy * scale, scale, scale};
        SDL_FillRect(surface, &dot, ink);
      }
    }
  }
}

}  // namespace host

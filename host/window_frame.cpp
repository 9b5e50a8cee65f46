/*
 * Turns the adapter's screen into a picture in the window. present() composes a frame, compares it
 * with the last one uploaded and, when there is something to show, calls draw(), which places and
 * scales the texture. The texture keeps the last upload, so a forced present of an unchanged
 * screen only draws again.
 */
#include "host/window_frame.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace host {
namespace {
constexpr int width = platform::screen_width;
constexpr int height = platform::screen_height;
}  // namespace

WindowFrame::WindowFrame(SDL_Renderer* renderer, Aspect aspect)
    : renderer_(renderer),
      aspect_(aspect),
      frame_(platform::frame_pixels),
      shown_(platform::frame_pixels) {
  screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              width, height);
  SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
}

// The renderer is borrowed and must outlive this object, because destroying an SDL renderer also
// frees its textures.
WindowFrame::~WindowFrame() {
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (screen_) SDL_DestroyTexture(screen_);
}

// Fits the full width first, then falls back to the full height. For 1000 x 600 at four_three, the
// height comes to 750, so it becomes 600 with width 800, at x 100.
SDL_Rect WindowFrame::picture_rect(int output_width, int output_height, Aspect aspect) {
  const int shape_w = 640;
  const int shape_h = aspect == Aspect::four_three ? 480 : 350;
  int w = output_width;
  int h = static_cast<int>(static_cast<long long>(w) * shape_h / shape_w);
  if (h > output_height) {
    h = output_height;
    w = static_cast<int>(static_cast<long long>(h) * shape_w / shape_h);
  }
  return {(output_width - w) / 2, (output_height - h) / 2, std::max(w, 1), std::max(h, 1)};
}

bool WindowFrame::present(const platform::EgaAdapter& adapter, bool force) {
  platform::compose_frame(adapter, std::span<std::uint32_t, platform::frame_pixels>(
                                       frame_.data(), platform::frame_pixels));
  // Makes each pixel opaque before the compare, so both buffers carry the same alpha.
  for (std::uint32_t& pixel : frame_) pixel |= 0xFF000000u;
  const bool changed =
      !have_shown_ || std::memcmp(frame_.data(), shown_.data(), frame_.size() * 4) != 0;
  if (!changed && !force) return false;
  if (changed) {
    SDL_UpdateTexture(screen_, nullptr, frame_.data(), width * 4);
    // Swapping saves a copy; frame_ gets the older picture, and the next compose writes over it.
    shown_.swap(frame_);
    have_shown_ = true;
  }
  draw();
  return true;
}

void WindowFrame::draw() {
  int output_w = 0, output_h = 0;
  SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
  const SDL_Rect dest = picture_rect(output_w, output_h, aspect_);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);

  // Rounds up to whole multiples, so the smooth step only shrinks: on a 640-wide screen, a dest
  // 800 wide gives kx 2.
  const int kx = (dest.w + width - 1) / width;
  const int ky = (dest.h + height - 1) / height;
  const bool exact = dest.w == kx * width && dest.h == ky * height;
  if (!exact && SDL_RenderTargetSupported(renderer_)) {
    if (!enlarged_ || enlarged_x_ != kx || enlarged_y_ != ky) {
      if (enlarged_) SDL_DestroyTexture(enlarged_);
      enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    kx * width, ky * height);
      if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
      enlarged_x_ = kx;
      enlarged_y_ = ky;
    }
  }
  if (!exact && enlarged_ && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
    SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
    // The window must be the target again before the enlarged picture is copied to it.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, enlarged_, nullptr, &dest);
  } else {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, screen_, nullptr, &dest);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace host

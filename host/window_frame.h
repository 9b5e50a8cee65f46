#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "host/options.h"
#include "platform/ega_adapter.h"

namespace host {

// The frame path of the window: the visible page through the palette into a texture, scaled
// to the window with its shape kept and black bars around. Scaling is sharp: an integer
// nearest-neighbour step, then a smooth step of less than one pixel, so pixels stay crisp at
// any size without uneven rows.
class WindowFrame {
 public:
  WindowFrame(SDL_Renderer* renderer, Aspect aspect);
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

  // Presents the screen if it changed since the last present, or always when forced (after
  // a resize or an expose). Returns whether it presented.
  bool present(const platform::EgaAdapter& adapter, bool force);
  // The part of the window the picture takes, for an output of this size.
  static SDL_Rect picture_rect(int output_width, int output_height, Aspect aspect);

 private:
  void draw();

  SDL_Renderer* renderer_;
  Aspect aspect_;
  SDL_Texture* screen_ = nullptr;
  SDL_Texture* enlarged_ = nullptr;
  int enlarged_x_ = 0;
  int enlarged_y_ = 0;
  std::vector<std::uint32_t> frame_;
  std::vector<std::uint32_t> shown_;
  bool have_shown_ = false;
};

}  // namespace host

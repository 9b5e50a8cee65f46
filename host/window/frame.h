#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"
#include "platform/ega_adapter.h"

namespace host {

// A short message the window shows outside the emulated screen (or over it, when the picture
// fills the whole window), never in display memory.
struct WindowNote {
  std::string text;
  bool failed = false;
  bool border_flash = false;  // the area around the picture lit as well
  friend bool operator==(const WindowNote&, const WindowNote&) = default;
};

// The frame path of the window: the visible page through the palette, scaled into a surface
// (the window's own) with its shape kept and black bars around. Scaling is sharp: an integer
// nearest-neighbour step, then a smooth step of less than one pixel, so pixels stay crisp at
// any size without uneven rows. Only the part of the surface that changed is drawn again.
class WindowFrame {
 public:
  explicit WindowFrame(Aspect aspect);

  // Draws what changed since the last call into the surface (everything when forced, after a
  // resize or an expose, or when the surface is another one) and returns the rectangles
  // drawn; none when nothing changed.
  std::vector<SDL_Rect> draw(const platform::EgaAdapter& adapter, SDL_Surface* surface, bool force);
  // The note shown from the next draw on; an empty text removes it.
  void set_note(const WindowNote& note);

  // The part of the window the picture takes, for an output of this size.
  static SDL_Rect picture_rect(int output_width, int output_height, Aspect aspect);

 private:
  struct Tap {
    std::uint16_t first, second;  // source pixels blended
    std::uint16_t weight;         // of the second, out of 256
  };
  void layout(int output_width, int output_height);
  void scale_rows(SDL_Surface* surface, int first_row, int last_row, int first_col,
                  int last_col) const;
  void fill_outside(SDL_Surface* surface) const;
  SDL_Rect note_rect() const;
  void draw_note(SDL_Surface* surface);
  std::uint32_t map(SDL_Surface* surface, std::uint32_t rgb) const;

  Aspect aspect_;
  std::vector<std::uint32_t> frame_;
  std::vector<std::uint32_t> shown_;
  SDL_Surface* surface_ = nullptr;
  int output_w_ = 0, output_h_ = 0;
  SDL_Rect picture_{};
  std::vector<Tap> columns_, rows_;
  WindowNote note_;
  bool note_changed_ = false;
  SDL_Rect drawn_note_{};
};

}  // namespace host

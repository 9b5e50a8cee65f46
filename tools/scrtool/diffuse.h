#pragma once
#include <array>
#include <vector>

#include "tools/scrtool/quantize.h"

namespace scrtool {

// How error diffusion picks each pixel's colour and how far it carries the error.
struct Diffusion {
  bool by_lightness;  // nearest in CIELAB; else nearest in linear light, weighed by luminance
  float bound;        // the largest error passed on, per channel, in linear light
  // In a flat area (not a gradient, however gentle, nor texture), a colour within this CIELAB
  // distance of a palette colour (at most a fifth of the way to the next) is shown as that
  // colour, one up to twice as far drawn towards it: a night sky a shade off black, a page a
  // shade off white, stays clean instead of taking a sparse speckle of a far colour.
  float clean = 0;
};

// The ways of diffusing that are tried. Dark pictures and screenshots favour choosing by
// lightness with the error bounded; saturated ones and gradients choosing in linear light and
// passing on all the error (within the mixes no more than the palette's spacing). Either way
// flat areas within CIELAB 5 of a palette colour (a shade off black or white) stay clean: the
// picture's own measure of error, an average over a few pixels, would rather have the grain,
// which the eye, close by, sees as noise.
inline constexpr std::array<Diffusion, 2> diffusions = {{{false, 2.f, 5.f}, {true, 0.5f, 5.f}}};

// What a block of 8 x 8 pixels of a picture holds: the range of its colours in CIELAB and
// their sum. Flat areas are judged by these, which are the same whatever the palette.
struct LabBlock {
  static constexpr int side = 8;
  Lab lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f}, sum{0, 0, 0};
  int pixels = 0;

  void add(const Lab& c);
  void add(const LabBlock& other);  // its range only
  bool within(float spread) const;
  Lab mean() const { return {sum.l / pixels, sum.a / pixels, sum.b / pixels}; }
};

// The picture's blocks, row by row (the last in each row and column may be cut short).
std::vector<LabBlock> lab_blocks(const LinearImage& image);

// Floyd-Steinberg error diffusion in linear light, serpentine, aimed at the nearest colour the
// palette can mix. The working colour is kept within the palette's own range and the error
// passed on within a bound, so that what the palette cannot show is not carried on for ever;
// where a palette colour matches, no error is left to spread and the area stays clean.
// The screen's lab_blocks may be given, for an image dithered many times.
ScrPicture diffuse(const LinearImage& screen, const Palette& palette, Diffusion how,
                   int tile_width = 0, int tile_height = 0,
                   const std::vector<LabBlock>* blocks = nullptr);

// The way of diffusing that shows the picture best with this palette, judged on this copy of it
// (a smaller one is quicker and ranks them alike).
Diffusion best_diffusion(const LinearImage& copy, const Palette& palette);

// The screen dithered by error diffusion in the way that suits it, judged on a smaller copy.
ScrPicture diffused(const LinearImage& screen, const LinearImage& copy, const Palette& palette);

}  // namespace scrtool

#pragma once
#include <array>
#include <vector>

#include "tools/scrtool/quantize.h"

namespace scrtool {

// Palettes of the least total CIEDE2000 error with each pixel taking its nearest colour.
class NearestColours {
 public:
  // The screen's colours gathered in bins of this many bits a channel, each at its mean.
  NearestColours(const LinearImage& screen, int bits);
  // The colours given, then a greedy start, then swaps of one chosen colour (not given) for
  // one unchosen while any swap lowers the error, for at most this many rounds.
  std::vector<int> colours(const std::vector<int>& given, int rounds) const;
  // The colour, besides the palette's but for this entry, that the mixes of error diffusion
  // would take most: nearer to most pixels than the second-nearest of the others; -1 if none
  // is.
  int most_taken(const Palette& palette, int entry) const;

 private:
  static constexpr int display_colour_count = 64;
  float d(std::size_t p, int c) const { return distance_[p * display_colour_count + c]; }
  // The colour not in, that lowers most the error given each point's nearest so far.
  int most_needed(const std::vector<float>& nearest, const std::array<bool, 64>& in) const;
  std::vector<double> weight_;
  std::vector<Linear> linear_;   // each point's colour
  std::vector<float> distance_;  // per point, the error to each display colour
};

}  // namespace scrtool

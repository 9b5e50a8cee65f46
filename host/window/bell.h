#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace host {

// The bell: a PC speaker's square tone, queued to the audio device so it never blocks. The
// device is opened at the first bell and runs only while a tone sounds, so that a silent
// editor keeps no audio thread busy.
class Bell {
 public:
  Bell() = default;
  ~Bell();
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;

  void ring();
  // Stops the device once the tone has played out.
  void settle();
  bool sounding() const { return sounding_; }

 private:
  void open_quietly();
  void open_device();

  SDL_AudioDeviceID device_ = 0;
  bool tried_ = false;
  bool sounding_ = false;
  std::vector<std::int16_t> tone_;
};

}  // namespace host

#include "host/window/bell.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/bell_tone.h"
#include "platform/file_descriptor.h"

namespace host {

Bell::~Bell() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void Bell::ring() {
  if (!tried_) open_quietly();
  if (device_ == 0) return;
  // A bell that is still sounding is not stacked up behind.
  if (SDL_GetQueuedAudioSize(device_) > tone_.size() * sizeof(std::int16_t) / 4) return;
  SDL_QueueAudio(device_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(std::int16_t)));
  SDL_PauseAudioDevice(device_, 0);
  sounding_ = true;
}

void Bell::settle() {
  if (sounding_ && SDL_GetQueuedAudioSize(device_) == 0) {
    SDL_PauseAudioDevice(device_, 1);
    sounding_ = false;
  }
}

void Bell::open_quietly() {
  tried_ = true;
  // Sound libraries report a machine without a sound card on standard error, line after
  // line; the bell is silent there and the user's terminal stays clean.
  const platform::FileDescriptor saved_stderr(dup(2));
  const platform::FileDescriptor null_fd(open("/dev/null", O_WRONLY | O_CLOEXEC));
  const bool hushed = saved_stderr.get() >= 0 && null_fd.get() >= 0;
  if (hushed) dup2(null_fd.get(), 2);
  open_device();
  if (hushed) dup2(saved_stderr.get(), 2);
}

void Bell::open_device() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = 22050;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) return;
  const int samples = want.freq / bell_tone::length_divisor;
  const double half_period = want.freq / (2.0 * bell_tone::frequency_hz);
  tone_.resize(samples);
  for (int i = 0; i < samples; ++i) {
    tone_[i] = static_cast<std::int16_t>((static_cast<int>(i / half_period) % 2) ? -4000 : 4000);
  }
}

}  // namespace host

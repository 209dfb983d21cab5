// Tones for the phase and end beeps: a sine through ALSA's default device, or a
// silence of the same length when no device opens. Either way play() returns
// when the tone's time has passed.
#pragma once

namespace tl {

class TonePlayer {
 public:
  // Plays `hz` for `ms` milliseconds. Never throws, never hangs beyond the tone's
  // length plus the device's latency.
  void play(int hz, int ms);

 private:
  // Once the device has failed to open, every later tone is a silence, so a
  // machine without sound does not pay the open attempt at every beep.
  bool device_failed_ = false;
};

// A silence of `ms` milliseconds.
void wait_ms(int ms);

}  // namespace tl

#include "platform/tone.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#ifdef TL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace tl {

void wait_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

#ifdef TL_HAVE_ALSA
namespace {

constexpr unsigned kRate = 44100;

// ALSA reports a missing card on stderr through this hook; the program is silent.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// Plays the samples; false when the device could not be opened or set up.
bool play_samples(const std::vector<std::int16_t>& samples) {
  snd_lib_error_set_handler(quiet_alsa);
  snd_pcm_t* pcm = nullptr;
  // Non-blocking open: a device held by another program must not hang us.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  bool ok = snd_pcm_nonblock(pcm, 0) >= 0 &&
            snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 50000) >= 0;
  std::size_t done = 0;
  while (ok && done < samples.size()) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
    if (n == -EPIPE || n == -ESTRPIPE) {
      ok = snd_pcm_recover(pcm, static_cast<int>(n), 1) >= 0;
    } else if (n < 0) {
      ok = false;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (ok) snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
  return ok;
}

}  // namespace
#endif

void TonePlayer::play(int hz, int ms) {
  if (ms <= 0) return;
#ifdef TL_HAVE_ALSA
  if (!device_failed_ && hz > 0) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t count = static_cast<std::size_t>(kRate) * static_cast<std::size_t>(ms) / 1000;
    std::vector<std::int16_t> samples(count);
    const double step = 2.0 * 3.14159265358979323846 * hz / kRate;
    for (std::size_t i = 0; i < count; ++i) {
      samples[i] = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(step * static_cast<double>(i))));
    }
    if (play_samples(samples)) return;
    device_failed_ = true;
    // Whatever the failed attempt took counts towards the tone's length.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    wait_ms(ms - static_cast<int>(spent.count()));
    return;
  }
#endif
  (void)hz;
  wait_ms(ms);
}

}  // namespace tl

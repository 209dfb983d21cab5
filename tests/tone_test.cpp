// Tones return when their time has passed, with or without a sound device.
#include "platform/tone.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tl {
namespace {

TEST(Tone, LastsItsLengthAndNeverFails) {
  TonePlayer player;
  for (int round = 0; round < 2; ++round) {  // the second round after any failed open
    const auto start = std::chrono::steady_clock::now();
    player.play(440, 30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  }
  player.play(880, 0);
  player.play(0, 5);
  player.play(-3, -3);
}

}  // namespace
}  // namespace tl

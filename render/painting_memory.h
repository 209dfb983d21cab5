// What a painting needs of memory, estimated before it starts, so that one
// that cannot fit is refused at once rather than ended half-way by the system.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

// About how many bytes a painting of w x h takes at its peak: the surface,
// the picture at that size, the two colour grids, a flow style's planes and
// the encoded file come to 25 to 28 bytes a pixel (measured with
// /usr/bin/time -v at 8 and 24 MP), plus the libraries and the threads. A
// painting made on a smaller canvas and saved larger adds its saved copy
// (`saved_w` x `saved_h`, 0 x 0 when it is the painting's size).
std::uint64_t painting_memory_estimate(int w, int h, int saved_w = 0, int saved_h = 0);

// "not enough memory (needs about N MB)" when `needed` bytes are more than
// the process may take (memory_the_process_may_use); empty when they fit.
std::string memory_shortfall(std::uint64_t needed);

// The message for a painting that ran out of memory all the same.
std::string out_of_memory_message(std::uint64_t needed);

}  // namespace tl

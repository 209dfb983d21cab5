// How much memory the process may still take, to refuse work that cannot fit
// before it starts rather than fail half-way.
#pragma once

#include <cstdint>

namespace tl {

// Bytes the process may still allocate: the least of what its address-space
// and data limits leave, what its control group's memory limit leaves, and the
// memory and swap the machine has free. A guide, not a promise: others take
// memory too.
std::uint64_t memory_the_process_may_use();

// Whole megabytes, rounded up, for messages.
inline std::uint64_t megabytes(std::uint64_t bytes) { return (bytes + (1 << 20) - 1) >> 20; }

}  // namespace tl

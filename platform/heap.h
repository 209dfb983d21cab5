// How the process's heap gives memory back to the kernel: a front end's
// choice, made first thing in main.
#pragma once

namespace tl {

// Freed blocks under 32 MB stay with the process for the next allocation, up
// to 128 MB of them. A painting's planning allocates and frees planes of a few
// MB layer after layer; handed back each time, the kernel maps and zeroes them
// again at every layer (a fifth of a flow style's time went to those faults).
// Pictures and canvases keep mappings of their own (platform/zeroed.h).
void keep_freed_memory();

}  // namespace tl

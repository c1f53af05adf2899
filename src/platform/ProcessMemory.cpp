#include "ProcessMemory.h"

// Any C library header tells which library this is (__GLIBC__); without one the test below never
// holds.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morvel::platform {

void tuneProcessMemory() {
#if defined(__GLIBC__)
    // One arena for every thread. With a second one for the workers, each poll's reply was decoded
    // and its new texts made there, the texts that stay (a device's new status) lodged among the
    // freed decoding, and the workers' arena grew with every poll while the window's thread, which
    // frees those texts later, could not reuse the room: with the dashboard shown the process grew
    // by some 30 MiB per 1,000 polls. Sharing one arena lets every thread reuse what any freed.
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace morvel::platform

#include "ProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morvel::platform {

void tuneProcessMemory() {
#if defined(__GLIBC__)
    // Two arenas: the window's thread keeps the main one, the workers share the other. The
    // workers' allocations are large and short-lived (a reply, its decoding, a plan), so sharing
    // costs them little, and what they free is reused by the next job on any worker.
    mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace morvel::platform

#pragma once
// How the process's memory is kept: set once at the start of the process, before its threads.

namespace morvel::platform {

// With the GNU C library: every thread that allocates gets an allocator arena of its own (up to
// eight per core), and what a thread frees stays in its arena for its next allocations. The
// thread pool's workers decode each device poll's reply and build its records, so over the polls
// each worker's arena held a copy of that work freed but never returned: the process's memory
// grew with the number of workers, not with the data. The process keeps one arena. Elsewhere:
// nothing.
void tuneProcessMemory();

}  // namespace morvel::platform

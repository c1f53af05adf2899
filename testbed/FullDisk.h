#pragma once
// A full disk for the files of this process: while a FullDisk lives, no file of the process grows
// beyond `bytes` bytes, and a write that would make it grow fails (EFBIG) as it does on a disk that
// has no room left. Reading, renaming and removing files still work, and files that stay within
// the size are written as usual. Needs no privileges; the limit holds for every thread.

#include <csignal>
#include <sys/resource.h>

namespace morvel::testbed {

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes = 0) {
        getrlimit(RLIMIT_FSIZE, &before);
        // Past the limit the process would otherwise be killed by SIGXFSZ.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = before;
        full.rlim_cur = bytes;
        ok = setrlimit(RLIMIT_FSIZE, &full) == 0;
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Whether the limit is in force.
    bool isFull() const { return ok; }

private:
    rlimit before{};
    void (*previousHandler)(int) = SIG_DFL;
    bool ok = false;
};

}  // namespace morvel::testbed

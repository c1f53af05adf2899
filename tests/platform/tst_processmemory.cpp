// The process's memory as the start sets it: one allocator arena, whichever thread allocates.
#include "platform/ProcessMemory.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace morvel::platform;

namespace {

#if defined(__GLIBC__)
// The allocator's arenas, as its own report lists them.
int arenaCount() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    const std::string report(text, size);
    std::free(text);
    int heaps = 0;
    for (std::size_t at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1))
        ++heaps;
    return heaps;
}
#endif

}  // namespace

class TestProcessMemory : public QObject {
    Q_OBJECT
private slots:
    void oneArenaWhicheverThreadAllocates() {
#if !defined(__GLIBC__)
        QSKIP("the arenas are the GNU C library's");
#else
        // The test's own threads (the test library's watchdog) started after the tuning, as the
        // application's do.
        QCOMPARE(arenaCount(), 1);
        // Each new thread that allocates would otherwise be given an arena of its own; these hold
        // their blocks until all have allocated, as the pool's workers do while they decode a poll.
        constexpr int kThreads = 6;
        std::vector<void*> blocks(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&blocks, i] { blocks[std::size_t(i)] = std::malloc(4096 + std::size_t(i) * 512); });
        for (std::thread& t : threads) t.join();
        const int after = arenaCount();
        for (void* block : blocks) {
            QVERIFY(block);
            std::free(block);
        }
        QCOMPARE(after, 1);
#endif
    }
};

int main(int argc, char** argv) {
    // As the application does, before any thread is started.
    tuneProcessMemory();
    TestProcessMemory test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_processmemory.moc"

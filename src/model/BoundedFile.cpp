/*
 * Reads a whole file into memory only when it is a regular file within a byte cap, reporting a
 * reason instead otherwise. On Unix the file is opened without blocking, checked through fstat on
 * that same descriptor, then read in a loop that keeps one spare byte so a file that grows past
 * the cap is caught. Elsewhere QFileInfo checks the path before QFile reads at most one byte past
 * the cap. The async form runs readInto on a dedicated pool and stops waiting after the timeout.
 */
#include "BoundedFile.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morvel {

namespace {

// Writes the reason only when the caller passed somewhere to put it; always yields no content.
std::optional<QByteArray> refuse(QString* error, const QString& reason) {
    if (error) *error = reason;
    return std::nullopt;
}

QString tooLarge(qint64 maxBytes) { return QStringLiteral("larger than %1 bytes").arg(maxBytes); }

QString notRegular() { return QStringLiteral("not a regular file"); }

}  // namespace

#ifdef Q_OS_UNIX

std::optional<QByteArray> readBoundedFile(const QString& path, qint64 maxBytes, Links links, QString* error) {
    const auto systemError = [](int code) { return QString::fromLocal8Bit(std::strerror(code)); };
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type check below refuses it.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    // With O_NOFOLLOW, a final path part that is a symbolic link makes open fail with ELOOP,
    // reported below as a link.
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int code = errno;
        if (code == ELOOP) return refuse(error, QStringLiteral("a link, not a regular file"));
        return refuse(error, systemError(code));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    // The checks use the open descriptor, so the file checked is the one read, even if the path is
    // swapped meanwhile.
    if (::fstat(fd, &info) != 0) return refuse(error, systemError(errno));
    if (!S_ISREG(info.st_mode)) return refuse(error, notRegular());
    if (info.st_size > maxBytes) return refuse(error, tooLarge(maxBytes));

    // The file may grow while it is read: one byte past the cap is enough to tell.
    QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        // Example: st_size 10, maxBytes 100 gives an 11-byte buffer; if the file grows to fill it,
        // it grows to min(11*2+4096, 101) = 101 bytes, and filling those 101 means more than 100,
        // so the read is refused.
        if (filled == bytes.size()) {
            if (filled > maxBytes) return refuse(error, tooLarge(maxBytes));
            bytes.resize(std::min<qsizetype>(filled * 2 + 4096, static_cast<qsizetype>(maxBytes) + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, static_cast<std::size_t>(bytes.size() - filled));
        if (n < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR) continue;
            return refuse(error, systemError(errno));
        }
        if (n == 0) break;
        filled += n;
    }
    if (filled > maxBytes) return refuse(error, tooLarge(maxBytes));
    bytes.truncate(filled);
    return bytes;
}

#else

std::optional<QByteArray> readBoundedFile(const QString& path, qint64 maxBytes, Links links, QString* error) {
    const QFileInfo info(path);
    if (links == Links::Refuse && info.isSymLink()) return refuse(error, QStringLiteral("a link, not a regular file"));
    if (!info.exists()) return refuse(error, QStringLiteral("no such file"));
    if (!info.isFile()) return refuse(error, notRegular());
    if (info.size() > maxBytes) return refuse(error, tooLarge(maxBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return refuse(error, file.errorString());
    // Reading one byte past the cap reveals a file that grew after its size was checked.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) return refuse(error, file.errorString());
    if (bytes.size() > maxBytes) return refuse(error, tooLarge(maxBytes));
    return bytes;
}

#endif

namespace {

BoundedRead readInto(QString path, qint64 maxBytes, Links links) {
    BoundedRead out;
    out.bytes = readBoundedFile(path, maxBytes, links, &out.error);
    return out;
}

// The readers' own pool: a reader blocked in the kernel holds one of its threads, not one of the
// application's.
QThreadPool& fileReaders() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(32);
        return p;
    }();
    return *pool;
}

}  // namespace

QCoro::Task<BoundedRead> readBoundedFileAsync(QString path, qint64 maxBytes, Links links,
                                              std::chrono::milliseconds timeout) {
    QFuture<BoundedRead> reading = QtConcurrent::run(&fileReaders(), &readInto, path, maxBytes, links);
    QFutureWatcher<BoundedRead> watcher;
    watcher.setFuture(reading);
    // The timed await's own result is ignored; the future's state decides below, also covering a
    // read that ended before the watcher was set.
    if (!reading.isFinished()) (void)co_await qCoro(&watcher, &QFutureWatcherBase::finished, timeout);
    if (!reading.isFinished())
        co_return BoundedRead{std::nullopt, QStringLiteral("not read within %1 ms").arg(timeout.count())};
    co_return reading.result();
}

}  // namespace morvel

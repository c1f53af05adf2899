#include "WholeFile.h"

#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace morvel::files {

namespace {

// The data written so far reaches the disk; a full disk on a file system that allocates late
// reports itself only here. File systems without a sync (EINVAL) count as synced.
std::optional<QString> syncToDisk(QSaveFile& file) {
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return QString::fromLocal8Bit(std::strerror(errno));
#else
    (void)file;
#endif
    return std::nullopt;
}

}  // namespace

std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes, Links links) {
    if (links == Links::Refuse && QFileInfo(path).isSymLink())
        return path + QStringLiteral(": a link, not a regular file");
    QSaveFile file(path);
    // The buffer of the file would hold a small file whole and write it only inside commit(),
    // where an error no longer stops the new file from replacing the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return path + QStringLiteral(": ") + file.errorString();
    const auto fail = [&](const QString& reason) {
        file.cancelWriting();
        file.commit();  // removes the new file; the old one stays
        return path + QStringLiteral(": ") + reason;
    };
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) return fail(file.errorString());
        done += n;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) return fail(file.errorString());
    if (const std::optional<QString> error = syncToDisk(file)) return fail(*error);
    if (!file.commit()) return path + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
}

}  // namespace morvel::files

#pragma once
// Reading a file that anyone could have put in place of the expected one: only a regular file is
// read, and only up to a size. A FIFO, a device, a folder or a file past the size is refused
// without blocking and without reading it; with Links::Refuse a symbolic link is refused as well,
// with Links::Follow it is read when its target passes the same checks.

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace morvel {

enum class Links { Refuse, Follow };

// The whole content, or none with the reason in *error (without the path).
std::optional<QByteArray> readBoundedFile(const QString& path, qint64 maxBytes, Links links, QString* error = nullptr);

struct BoundedRead {
    std::optional<QByteArray> bytes;
    QString error;  // why there are no bytes (without the path)
};

// The same read, awaited: it runs on a pool of its own, never on the calling thread and never on
// the application's shared pool, so that a path whose open or read blocks (a stalled network
// share) pins neither. A read that has not ended within `timeout` ends the wait with an error; the
// blocked reader is left to its pool.
QCoro::Task<BoundedRead> readBoundedFileAsync(QString path, qint64 maxBytes, Links links,
                                              std::chrono::milliseconds timeout);

}  // namespace morvel

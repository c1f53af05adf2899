#pragma once
// Reading a file that anyone could have put in place of the expected one: only a regular file is
// read, and only up to a size. A FIFO, a device, a folder or a file past the size is refused
// without blocking and without reading it; with Links::Refuse a symbolic link is refused as well,
// with Links::Follow it is read when its target passes the same checks.

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvel {

enum class Links { Refuse, Follow };

// The whole content, or none with the reason in *error (without the path).
std::optional<QByteArray> readBoundedFile(const QString& path, qint64 maxBytes, Links links, QString* error = nullptr);

}  // namespace morvel

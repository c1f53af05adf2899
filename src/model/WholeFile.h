#pragma once
// Writing a file as a whole: the one way every file of the system is replaced (backups, the user
// settings file, the partition map, the scheme cache).

#include "BoundedFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvel::files {

// Replaces the file at `path` by `bytes`. The bytes go to a new file beside it; every write, the
// flush and the sync to the disk are checked, and only when all of them succeeded does the new
// file take the old one's place. On any error (a full disk, a folder that cannot be written) the
// old file stays as it was, the new one is removed, and the error is given as "<path>: <reason>".
// The folder must exist. Safe on any thread.
// A symbolic link at `path` is followed with Links::Follow (a file the user chose: its target is
// replaced) and refused with Links::Refuse (the system's own files, where a link planted in their
// place must not make it replace another file).
std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes, Links links);

}  // namespace morvel::files

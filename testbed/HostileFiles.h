#pragma once
// What a user or another program may leave where the application expects one of its files: the
// kinds of thing a reader must refuse without blocking or reading without end.

#include <QString>
#include <QStringList>

namespace morvel::testbed {

// "fifo" (a named pipe nobody writes), "zero" (a link to /dev/zero), "sparse" (a 1 GiB file of
// holes), "folder" and "binary" (4 KiB of bytes that are no text).
QStringList hostileFileKinds();

// Puts a thing of that kind at `path`, first removing whatever stands there (a link itself, never
// its target) and making its folder; false when it cannot.
bool makeHostileFile(const QString& path, const QString& kind);

// Removes what stands at `path`: a link itself, a file, or a folder with its content.
void removeHostileFile(const QString& path);

}  // namespace morvel::testbed

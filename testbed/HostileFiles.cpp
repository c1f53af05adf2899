/*
 * Builds and clears the hostile things a file reader must refuse. Each make first clears the path,
 * then makes its folder, then builds the kind named; "sparse", "binary" and any unknown kind fall
 * through to a plain file.
 */
#include "HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace morvel::testbed {

QStringList hostileFileKinds() {
    return {QStringLiteral("fifo"), QStringLiteral("zero"), QStringLiteral("sparse"), QStringLiteral("folder"),
            QStringLiteral("binary")};
}

void removeHostileFile(const QString& path) {
    // unlink takes a link itself away, not what it points to.
    ::unlink(QFile::encodeName(path).constData());
    // On a folder unlink fails, so this takes it away with its content.
    QDir(path).removeRecursively();
}

bool makeHostileFile(const QString& path, const QString& kind) {
    removeHostileFile(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    const QByteArray name = QFile::encodeName(path);
    if (kind == u"fifo") return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == u"zero") return ::symlink("/dev/zero", name.constData()) == 0;
    if (kind == u"folder") return QDir().mkdir(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (kind == u"sparse") return f.resize(qint64(1) << 30);
    QByteArray bytes(4096, Qt::Uninitialized);
    // 151 is odd, so each run of 256 bytes holds every byte value once: 7, 158, 53, …
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 151 + 7) & 0xff);
    return f.write(bytes) == bytes.size();
}

}  // namespace morvel::testbed

#include "FilePathManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace morvel {

namespace {

QMutex& dirMutex() {
    static QMutex m;
    return m;
}

QString& dirOverride() {
    static QString d;
    return d;
}

QString join(const QString& a, const QString& b) { return QDir::cleanPath(a + QDir::separator() + b); }

QString ensureFolder(const QString& path) {
    if (!QDir().mkpath(path)) throw FilePathManager::FolderError{QStringLiteral("cannot create folder ") + path};
    return path;
}

}  // namespace

void FilePathManager::setExecutableDirectory(const QString& dir) {
    QMutexLocker lock(&dirMutex());
    dirOverride() = dir;
}

QString FilePathManager::executableDirectory() {
    {
        QMutexLocker lock(&dirMutex());
        if (!dirOverride().isEmpty()) return dirOverride();
    }
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString FilePathManager::_getBaseLogDirectory() { return ensureFolder(join(executableDirectory(), "logs")); }

QString FilePathManager::getMorvelLogFilePath() { return join(_getBaseLogDirectory(), "morvel.log"); }

QString FilePathManager::getMorvelComLogFilePath() { return join(_getBaseLogDirectory(), "morvel_com.log"); }

QString FilePathManager::_getBaseConfigDirectory() { return ensureFolder(join(executableDirectory(), "settings")); }

QString FilePathManager::getConfigFilePath() { return join(_getBaseConfigDirectory(), "config.json"); }

QString FilePathManager::getSettingsFilePath() { return join(_getBaseConfigDirectory(), "settings.json"); }

QString FilePathManager::getDevicesSettingsPath() {
    return ensureFolder(join(_getBaseConfigDirectory(), "com.pavrin.morvel.devicesSettings"));
}

QString FilePathManager::getDotTokenFilePath() { return join(executableDirectory(), "data_config.sys"); }

}  // namespace morvel

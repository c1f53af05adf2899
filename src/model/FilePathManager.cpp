/*
 * Resolves where logs, settings and the token file are kept, under one folder that defaults to the
 * application's folder and can be redirected at start-up. Two process-wide strings, guarded by one
 * mutex, hold the files' folder and the token file's folder. placeFiles asks chooseFilesPlace for
 * the folder and redirects to it with keepFilesIn. It reports the folder only the first time that
 * folder is noted in the preferences. The getters that return folders create them and throw
 * FolderError when they cannot.
 */
#include "FilePathManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryFile>

namespace morvel {

namespace {

// Function-local statics give one mutex and one override string per process, each built on first
// use.
QMutex& dirMutex() {
    static QMutex m;
    return m;
}

QString& dirOverride() {
    static QString d;
    return d;
}

// Where the token file is read when the files are kept elsewhere ("": in the files' folder).
QString& tokenDirOverride() {
    static QString d;
    return d;
}

QString join(const QString& a, const QString& b) { return QDir::cleanPath(a + QDir::separator() + b); }

// The preference that holds the folder the user was last told of.
const QString kToldFolder = QStringLiteral("filesKeptIn");

QString ensureFolder(const QString& path) {
    if (!QDir().mkpath(path)) throw FilePathManager::FolderError{QStringLiteral("cannot create folder ") + path};
    return path;
}

}  // namespace

// Clearing the token folder here means the newly set folder is also where the token file is read.
void FilePathManager::setExecutableDirectory(const QString& dir) {
    QMutexLocker lock(&dirMutex());
    dirOverride() = dir;
    tokenDirOverride().clear();
}

// The lock is released before the application is asked. With no override and no QCoreApplication
// instance, the working directory is used.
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

// The override is copied under the lock and joined outside it. When it is empty, the token is read
// from executableDirectory(), which may itself be overridden.
QString FilePathManager::getDotTokenFilePath() {
    QString dir;
    {
        QMutexLocker lock(&dirMutex());
        dir = tokenDirOverride();
    }
    return join(dir.isEmpty() ? executableDirectory() : dir, "data_config.sys");
}

// The executable's folder wins whenever it is writable, and an empty user folder is never checked.
// When both folders fail, the result is the executable's folder with moved false.
FilePathManager::FilesPlace FilePathManager::chooseFilesPlace(const QString& executableDir, const QString& userDataDir,
                                                              const WritableCheck& writable) {
    if (writable(executableDir)) return {executableDir, false};
    if (!userDataDir.isEmpty() && writable(userDataDir)) return {userDataDir, true};
    return {executableDir, false};
}

// Each probe is a QTemporaryFile, so it removes its file when it goes out of scope at the end of
// its loop turn.
bool FilePathManager::canKeepFilesIn(const QString& folder) {
    if (folder.isEmpty()) return false;
    for (const char* sub : {"settings", "logs"}) {
        const QString dir = join(folder, QString::fromLatin1(sub));
        if (!QDir().mkpath(dir)) return false;
        // A folder that exists may still refuse new files (read-only, or another user's).
        QTemporaryFile probe(join(dir, QStringLiteral(".write-check-XXXXXX")));
        if (!probe.open()) return false;
    }
    return true;
}

// executableDirectory() is called before the lock is taken, because it locks the same mutex
// itself. Only the first call records the token folder, so later calls keep reading the token from
// the folder of that first moment.
void FilePathManager::keepFilesIn(const QString& folder) {
    const QString executable = executableDirectory();
    QMutexLocker lock(&dirMutex());
    if (tokenDirOverride().isEmpty()) tokenDirOverride() = executable;
    dirOverride() = folder;
}

// Returns none when the files stay beside the executable, or when this folder was already noted.
std::optional<QString> FilePathManager::placeFiles(const QString& userDataDir, const WritableCheck& writable) {
    const FilesPlace place = chooseFilesPlace(executableDirectory(), userDataDir, writable);
    if (!place.moved) return std::nullopt;
    keepFilesIn(place.folder);
    if (!firstTimeKeptIn(place.folder)) return std::nullopt;
    return place.folder;
}

// The stored folder is compared first; sync writes the new value to storage at once.
bool FilePathManager::firstTimeKeptIn(const QString& folder) {
    QSettings prefs;
    if (prefs.value(kToldFolder).toString() == folder) return false;
    prefs.setValue(kToldFolder, folder);
    prefs.sync();
    return true;
}

}  // namespace morvel

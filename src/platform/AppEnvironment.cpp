/*
 * Keeps one process-wide AppEnvironment behind a mutex: the system implementation is made on first
 * use and put back whenever setAppEnvironment gets null.
 */
#include "AppEnvironment.h"

#include "BuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <mutex>

namespace morvel::platform {

namespace {

std::mutex& environmentMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<AppEnvironment>& currentEnvironment() {
    static std::shared_ptr<AppEnvironment> e = std::make_shared<SystemAppEnvironment>();
    return e;
}

}  // namespace

QString SystemAppEnvironment::applicationVersion() const { return QString::fromUtf8(build::kAppVersion); }

QString SystemAppEnvironment::executableDirectory() const {
    // Before a QCoreApplication exists, the current working directory is returned instead of the
    // executable's folder.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

QString SystemAppEnvironment::systemLocaleName() const { return QLocale::system().name(); }

AppEnvironment& appEnvironment() {
    std::lock_guard lock(environmentMutex());
    return *currentEnvironment();
}

void setAppEnvironment(std::shared_ptr<AppEnvironment> environment) {
    std::lock_guard lock(environmentMutex());
    // A null argument restores a fresh system environment, so appEnvironment never dereferences
    // null.
    currentEnvironment() = environment ? std::move(environment) : std::make_shared<SystemAppEnvironment>();
}

}  // namespace morvel::platform

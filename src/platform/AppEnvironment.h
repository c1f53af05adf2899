#pragma once
// What the operating system and the build tell about the running application: its version, the
// folder of its executable and the user's language.

#include <QString>

#include <memory>

namespace morvel::platform {

class AppEnvironment {
public:
    virtual ~AppEnvironment() = default;
    // The application version ("1.0.0").
    virtual QString applicationVersion() const = 0;
    // The folder that holds the running executable.
    virtual QString executableDirectory() const = 0;
    // The system locale's name ("uk_UA", "en_US", "de_DE").
    virtual QString systemLocaleName() const = 0;
};

// The build's project version, QCoreApplication::applicationDirPath and QLocale::system().
class SystemAppEnvironment : public AppEnvironment {
public:
    QString applicationVersion() const override;
    QString executableDirectory() const override;
    QString systemLocaleName() const override;
};

// Fixed answers, for tests.
class FakeAppEnvironment : public AppEnvironment {
public:
    QString version = QStringLiteral("0.0.0-test");
    QString exeDir;
    QString localeName = QStringLiteral("en_US");
    QString applicationVersion() const override { return version; }
    QString executableDirectory() const override { return exeDir; }
    QString systemLocaleName() const override { return localeName; }
};

// The process-wide environment; the system one unless replaced (tests replace it).
AppEnvironment& appEnvironment();
void setAppEnvironment(std::shared_ptr<AppEnvironment> environment);

}  // namespace morvel::platform

#pragma once
// Where the root view reads the UI language from. The application state supplies one; it may
// emit localeChanged() on any of its notifications, since the root view acts only when the
// language it reads has really changed.

#include <QObject>
#include <QString>

namespace morvel {

class LocaleSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The UI language code ("en", "uk"; other codes are shown in English).
    virtual QString locale() const = 0;

signals:
    void localeChanged();
};

// A locale source that holds the language itself.
class SimpleLocaleSource : public LocaleSource {
    Q_OBJECT
public:
    explicit SimpleLocaleSource(const QString& initial = QStringLiteral("en"), QObject* parent = nullptr)
        : LocaleSource(parent), code(initial) {}

    QString locale() const override { return code; }
    void setLocale(const QString& locale) {
        if (locale == code) return;
        code = locale;
        emit localeChanged();
    }

private:
    QString code;
};

}  // namespace morvel

#include "Gallery.h"

#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace morvel::testbed {

Gallery::Gallery(QString area, std::chrono::milliseconds settle) : _area(std::move(area)), _settle(settle) {}

Gallery Gallery::prefixed(QString area, QString prefix, std::chrono::milliseconds settle) {
    Gallery g(std::move(area), settle);
    g._prefix = std::move(prefix);
    return g;
}

QString Gallery::top() { return QStringLiteral(MORVEL_GALLERY_DIR); }

QStringList Gallery::languages() { return {QStringLiteral("en"), QStringLiteral("uk")}; }

void Gallery::addLanguageRows() {
    QTest::addColumn<QString>("language");
    for (const QString& language : languages()) QTest::newRow(qPrintable(language)) << language;
}

QString Gallery::folder() const { return _area.isEmpty() ? top() : top() + u'/' + _area; }

QString Gallery::path(const QString& name, const QString& language) const {
    const QString file = _prefix.isEmpty() ? QStringLiteral("%1_%2.png").arg(name, language)
                                           : QStringLiteral("%1_%2_%3.png").arg(_prefix, language, name);
    return folder() + u'/' + file;
}

bool Gallery::save(QWidget& widget, const QString& name, const QString& language) const {
    return save(widget, name, language, _settle);
}

bool Gallery::save(QWidget& widget, const QString& name, const QString& language,
                   std::chrono::milliseconds settle) const {
    QTest::qWait(int(settle.count()));
    const QString file = path(name, language);
    if (QDir().mkpath(folder()) && widget.grab().save(file)) return true;
    QTest::qFail(qPrintable(QStringLiteral("gallery picture not written: %1").arg(file)), __FILE__, __LINE__);
    return false;
}

}  // namespace morvel::testbed

#include "Gallery.h"

#include "Animations.h"
#include "LayoutCheck.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace morvel::testbed {

Gallery::Gallery(QString area) : _area(std::move(area)) {}

Gallery Gallery::prefixed(QString area, QString prefix) {
    Gallery g(std::move(area));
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
    QStringList parts;
    if (!_prefix.isEmpty()) parts << _prefix;
    if (!language.isEmpty()) parts << language;
    // With a prefix the language stands before the name, without one after it.
    if (_prefix.isEmpty())
        parts.prepend(name);
    else
        parts << name;
    const QString file = parts.join(u'_') + QStringLiteral(".png");
    return folder() + u'/' + file;
}

bool Gallery::save(QWidget& widget, const QString& name, const QString& language) const {
    const QString file = path(name, language);
    // A frame between two states is no picture of either: a fade half done, a view half slid in.
    if (!waitForAnimations()) {
        QTest::qFail(qPrintable(QStringLiteral("an animation never ended before %1: %2")
                                    .arg(QFileInfo(file).fileName(), runningAnimations().join(QStringLiteral(", ")))),
                     __FILE__, __LINE__);
        return false;
    }
    // Popups (menus, the lists of drop-downs) are windows of their own, drawn over the window.
    QPixmap picture = widget.grab();
    {
        QPainter painter(&picture);
        for (QWidget* popup : QApplication::topLevelWidgets())
            if (popup != &widget && popup->isVisible() && popup->windowType() == Qt::Popup) {
                const QPoint at = widget.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
                painter.drawPixmap(at, popup->grab());
            }
    }
    if (!QDir().mkpath(folder()) || !picture.save(file)) {
        QTest::qFail(qPrintable(QStringLiteral("gallery picture not written: %1").arg(file)), __FILE__, __LINE__);
        return false;
    }
    // What the picture shows broken fails the test that took it, each problem named; a window is
    // also checked at its smallest size, then given its size back.
    QStringList problems = layoutProblems(widget);
    const QSize size = widget.size();
    const QSize smallest = widget.minimumSize();
    if (widget.isWindow() && !smallest.isEmpty() && smallest != size) {
        widget.resize(smallest);
        waitForAnimations();
        for (const QString& problem : layoutProblems(widget))
            problems << QStringLiteral("at %1x%2: %3").arg(smallest.width()).arg(smallest.height()).arg(problem);
        widget.resize(size);
        waitForAnimations();
    }
    if (problems.isEmpty()) return true;
    // All of a run's problems in one file beside the pictures, for reading them at once.
    QFile report(top() + QStringLiteral("/layout-problems.txt"));
    if (report.open(QIODevice::Append | QIODevice::Text))
        report.write((QFileInfo(file).fileName() + u'\n' + problems.join(u'\n') + u'\n').toUtf8());
    QTest::qFail(qPrintable(QStringLiteral("layout problems in %1:\n  %2")
                                .arg(QFileInfo(file).fileName(), problems.join(QStringLiteral("\n  ")))),
                 __FILE__, __LINE__);
    return false;
}

}  // namespace morvel::testbed

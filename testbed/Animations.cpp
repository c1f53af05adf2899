#include "Animations.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace morvel::testbed {

namespace {

QString pathOf(const QObject* object) {
    QStringList parts;
    for (const QObject* o = object; o; o = o->parent())
        parts.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
    return parts.join(u'/');
}

}  // namespace

QStringList runningAnimations() {
    QList<QObject*> roots;
    for (QWidget* window : QApplication::topLevelWidgets()) roots << window;
    if (QCoreApplication::instance()) roots << QCoreApplication::instance();
    QSet<const QAbstractAnimation*> seen;
    QStringList running;
    for (QObject* root : std::as_const(roots)) {
        for (QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>()) {
            if (seen.contains(animation)) continue;
            seen.insert(animation);
            // A member of a group runs as long as its group does: the group is the one named.
            if (animation->group() || animation->state() != QAbstractAnimation::Running) continue;
            if (animation->totalDuration() < 0) continue;  // loops for ever
            running << QStringLiteral("%1 (%2 ms of %3)")
                           .arg(pathOf(animation))
                           .arg(animation->currentTime())
                           .arg(animation->totalDuration());
        }
    }
    return running;
}

bool waitForAnimations(std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    // Quiet twice in a row, an event-loop pass apart: an animation that a queued event or a
    // zero-time timer of what was just delivered starts shows in the second look.
    for (int quiet = 0; quiet < 2;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QStringList running = runningAnimations();
        quiet = running.isEmpty() ? quiet + 1 : 0;
        if (quiet == 2) break;
        if (!running.isEmpty() && deadline.hasExpired()) {
            qWarning().noquote() << "animations still running:" << running.join(QStringLiteral(", "));
            return false;
        }
        QTest::qWait(quiet == 0 ? 10 : 0);
    }
    return true;
}

}  // namespace morvel::testbed

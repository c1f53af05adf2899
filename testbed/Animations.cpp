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

// The running animations with an end, with the name each is told by.
QList<QPair<QAbstractAnimation*, QString>> running() {
    QList<QObject*> roots;
    for (QWidget* window : QApplication::topLevelWidgets()) roots << window;
    if (QCoreApplication::instance()) roots << QCoreApplication::instance();
    QSet<const QAbstractAnimation*> seen;
    QList<QPair<QAbstractAnimation*, QString>> found;
    for (QObject* root : std::as_const(roots)) {
        for (QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>()) {
            if (seen.contains(animation)) continue;
            seen.insert(animation);
            // A member of a group runs as long as its group does: the group is the one named.
            if (animation->group() || animation->state() != QAbstractAnimation::Running) continue;
            if (animation->totalDuration() < 0) continue;  // loops for ever
            found << qMakePair(animation, QStringLiteral("%1 (%2 ms of %3)")
                                              .arg(pathOf(animation))
                                              .arg(animation->currentTime())
                                              .arg(animation->totalDuration()));
        }
    }
    return found;
}

}  // namespace

QStringList runningAnimations() {
    QStringList names;
    for (const auto& [animation, name] : running()) names << name;
    return names;
}

bool waitForAnimations(std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    // An animation that starts again each time it ends (a bounce told as legs) runs for ever as
    // surely as one that loops: seen to end and run again, it is left to run.
    QSet<QAbstractAnimation*> watched;
    QSet<QAbstractAnimation*> ended;
    QObject watch;  // goes before the sets: no connection outlives them
    const auto waitedFor = [&] {
        QStringList names;
        for (const auto& [animation, name] : running()) {
            if (ended.contains(animation)) continue;
            names << name;
            if (watched.contains(animation)) continue;
            watched.insert(animation);
            QObject::connect(animation, &QAbstractAnimation::finished, &watch,
                             [&ended, animation] { ended.insert(animation); });
            QObject::connect(animation, &QObject::destroyed, &watch, [&, animation] {
                watched.remove(animation);
                ended.remove(animation);
            });
        }
        return names;
    };
    // Quiet twice in a row, an event-loop pass apart: an animation that a queued event or a
    // zero-time timer of what was just delivered starts shows in the second look.
    for (int quiet = 0; quiet < 2;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QStringList names = waitedFor();
        quiet = names.isEmpty() ? quiet + 1 : 0;
        if (quiet == 2) break;
        if (!names.isEmpty() && deadline.hasExpired()) {
            qWarning().noquote() << "animations still running:" << names.join(QStringLiteral(", "));
            return false;
        }
        QTest::qWait(quiet == 0 ? 10 : 0);
    }
    return true;
}

}  // namespace morvel::testbed

/*
 * Routes Qt's messages through one process-wide handler that keeps chosen debug lines in a locked
 * list and passes every other message to the handler it replaced. Each query copies the list under
 * the lock, so a check reads a snapshot while other threads go on logging.
 */
#include "LogCapture.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace morvel::testbed {

namespace {

struct Capture {
    QMutex mutex;
    QStringList lines;
    LogCapture::Keep keep = LogCapture::Keep::LogLines;
    bool installed = false;
    QtMessageHandler previous = nullptr;
};

// Never destroyed: a line may still come while the process ends.
Capture& capture() {
    static Capture* c = new Capture;
    return *c;
}

// A log line is "[<version>] <time> | <message>"; anything else is a plain debug line.
void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    Capture& c = capture();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&c.mutex);
        previous = c.previous;
        if (type == QtDebugMsg) {
            // A line is a log line only if it starts with '[' and holds " | ". For "[v] t |
            // saved", mid(bar + 3) keeps "saved". The first separator decides, so in "[v] t | a |
            // b" the message "a | b" stays whole.
            const qsizetype bar = message.startsWith(u'[') ? message.indexOf(QStringLiteral(" | ")) : -1;
            if (bar >= 0) {
                c.lines.append(message.mid(bar + 3));
                return;
            }
            if (c.keep == LogCapture::Keep::DebugLines) {
                c.lines.append(message);
                return;
            }
        }
    }
    // The previous handler is called outside the lock, so a handler that logs in turn cannot block
    // on the mutex.
    if (previous) previous(type, context, message);
}

}  // namespace

void LogCapture::install(Keep keep) {
    Capture& c = capture();
    QMutexLocker lock(&c.mutex);
    c.keep = keep;
    // A repeated install only changes the mode, so the saved handler is never the capture's own.
    if (c.installed) return;
    c.installed = true;
    c.previous = qInstallMessageHandler(handle);
}

void LogCapture::uninstall() {
    Capture& c = capture();
    QMutexLocker lock(&c.mutex);
    if (!c.installed) return;
    c.installed = false;
    qInstallMessageHandler(c.previous);
    c.previous = nullptr;
}

void LogCapture::clear() {
    Capture& c = capture();
    QMutexLocker lock(&c.mutex);
    c.lines.clear();
}

QStringList LogCapture::lines() {
    Capture& c = capture();
    QMutexLocker lock(&c.mutex);
    return c.lines;
}

bool LogCapture::startsWith(const QString& prefix) {
    const QStringList all = lines();
    return std::any_of(all.cbegin(), all.cend(), [&](const QString& line) { return line.startsWith(prefix); });
}

bool LogCapture::contains(const QString& text) {
    const QStringList all = lines();
    return std::any_of(all.cbegin(), all.cend(), [&](const QString& line) { return line.contains(text); });
}

QString LogCapture::joined() { return lines().join(u'\n'); }

}  // namespace morvel::testbed

/*
 * Writes version-tagged, timestamped lines to two log files, each through its own lazily built
 * _AsyncFileWriter, and echoes every line to qDebug. log and comLog differ only in the target file
 * and in whether line feeds in the message are stripped. writeLine swallows every exception, so
 * callers never see a failure. The version text comes from a provider that may be replaced at any
 * time under versionMutex.
 */
#include "Log.h"

#include "FilePathManager.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QDir>

#include <exception>

namespace morvel {

// Rethrowing lets the catch clauses sort by type: FolderError supplies its own message, and other
// std exceptions supply what().
QString exceptionText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const FilePathManager::FolderError& f) {
        return f.message;
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

namespace {

std::mutex& versionMutex() {
    static std::mutex m;
    return m;
}

std::function<QString()>& versionProvider() {
    static std::function<QString()> p;
    return p;
}

QString currentVersion() {
    // The provider is copied under the lock and called outside it, so a slow provider does not
    // hold versionMutex while it runs.
    std::function<QString()> p;
    {
        std::lock_guard lock(versionMutex());
        p = versionProvider();
    }
    return p ? p() : QString();
}

_AsyncFileWriter& morvelLogWriter() {
    static _AsyncFileWriter w(&FilePathManager::getMorvelLogFilePath);
    return w;
}

_AsyncFileWriter& morvelComLogWriter() {
    static _AsyncFileWriter w(&FilePathManager::getMorvelComLogFilePath);
    return w;
}

void writeLine(_AsyncFileWriter& writer, const QString& message, bool stripLineFeeds, const char* op) {
    try {
        QString msg = message;
        if (stripLineFeeds) msg.remove(u'\n');
        const QString line = _logLine(msg);
        writer.write(line);
        QString echo = line;
        // The file line keeps its trailing "\n" (and, for comLog, any inner ones), while the
        // console echo has all of them removed.
        echo.remove(u'\n');
        qDebug().noquote() << echo;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("EXCEPTION: [%1] ERROR: %2")
                                  .arg(QLatin1String(op), exceptionText(std::current_exception()));
    }
}

}  // namespace

void setLogVersionProvider(std::function<QString()> provider) {
    std::lock_guard lock(versionMutex());
    versionProvider() = std::move(provider);
}

QString _logLine(const QString& message) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("[") + currentVersion() + QStringLiteral("] ") + stamp + QStringLiteral(" | ") + message +
           QStringLiteral("\n");
}

void log(const QString& message) { writeLine(morvelLogWriter(), message, true, "log"); }

void comLog(const QString& message) { writeLine(morvelComLogWriter(), message, false, "comLog"); }

_AsyncFileWriter::_AsyncFileWriter(std::function<QString()> provider) : pathProvider(std::move(provider)) {}

_AsyncFileWriter::~_AsyncFileWriter() = default;

void _AsyncFileWriter::write(const QString& text) {
    std::lock_guard lock(mutex);
    if (!sink) {
        pending.push_back(text);
        while (pending.size() > kMaxPending) pending.pop_front();
        _ensureSink();
        return;
    }
    const QByteArray bytes = text.toUtf8();
    sink->write(bytes);
    sink->flush();
}

bool _AsyncFileWriter::isOpen() const {
    std::lock_guard lock(mutex);
    return sink != nullptr;
}

std::size_t _AsyncFileWriter::pendingCount() const {
    std::lock_guard lock(mutex);
    return pending.size();
}

void _AsyncFileWriter::_ensureSink() {
    // A failed attempt leaves sink null and pending intact, so the next write retries the open.
    if (sink || opening) return;
    opening = true;
    try {
        const QString path = pathProvider();
        const QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath()))
            throw std::runtime_error(("cannot create folder " + info.absolutePath()).toStdString());
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
            throw std::runtime_error((path + ": " + file->errorString()).toStdString());
        // Queued lines go out first, in their original order, before the file becomes the sink.
        for (const QString& t : pending) file->write(t.toUtf8());
        file->flush();
        pending.clear();
        sink = std::move(file);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("EXCEPTION: [_AsyncFileWriter] ERROR: ") +
                                  exceptionText(std::current_exception());
    }
    opening = false;
}

}  // namespace morvel

#pragma once
// The application log (morvel.log) and the COM log (morvel_com.log), beside the executable.
// Every line reads "[<application version>] <yyyy-MM-dd HH:mm:ss> | <message>\n".
// Both functions may be called from any thread at any time; they never fail towards the caller.

#include <QString>
#include <QStringList>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QFile;

namespace morvel {

// The application log: line feeds are removed from the message.
void log(const QString& message);
// The COM log: the message is written unchanged.
void comLog(const QString& message);

// The version text at the start of every line; "" until start-up has read it.
void setLogVersionProvider(std::function<QString()> provider);

// The text of a caught exception for a log line; "unknown error" for one that carries none.
QString exceptionText(const std::exception_ptr& e);

// Builds one log line (exposed for tests).
QString _logLine(const QString& message);

// One append-only log file, opened on first write. Lines written before the file is open are
// queued (at most kMaxPending; beyond that the oldest queued line is dropped) and written, in order,
// by the first open that succeeds. Every line is flushed to the file as it is written.
class _AsyncFileWriter {
public:
    static constexpr std::size_t kMaxPending = 10000;

    explicit _AsyncFileWriter(std::function<QString()> pathProvider);
    ~_AsyncFileWriter();

    void write(const QString& text);
    bool isOpen() const;
    std::size_t pendingCount() const;

private:
    void _ensureSink();  // called with the mutex held

    std::function<QString()> pathProvider;
    std::unique_ptr<QFile> sink;
    bool opening = false;
    std::deque<QString> pending;
    mutable std::mutex mutex;
};

}  // namespace morvel

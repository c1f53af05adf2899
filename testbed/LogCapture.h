#pragma once
// The debug output of a test process, collected for checks on what the system logged.
//
// The application log echoes each of its lines to the debug output as
// "[<version>] <time> | <message>"; the capture keeps the message. Lines may come from any thread.
// One capture serves the whole process: install it in initTestCase, clear it in init.

#include <QString>
#include <QStringList>

namespace morvel::testbed {

class LogCapture {
public:
    // Which debug lines are kept.
    enum class Keep {
        LogLines,    // only the log's lines, each as its message
        DebugLines,  // every debug line; a log line as its message
    };

    LogCapture() = delete;

    // Installs the capture as the message handler. What it does not keep (warnings and worse, and
    // with LogLines the other debug lines) goes on to the handler installed before.
    static void install(Keep keep = Keep::LogLines);
    // Puts back the handler installed before.
    static void uninstall();

    static void clear();
    // The kept lines, in the order they came.
    static QStringList lines();
    // Whether some kept line starts with the prefix / contains the text.
    static bool startsWith(const QString& prefix);
    static bool contains(const QString& text);
    // The kept lines, one a line: for the message of a failed check.
    static QString joined();
};

}  // namespace morvel::testbed

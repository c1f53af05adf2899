#pragma once
// The commands of the tracker's serial line protocol: what is written, which reply lines are
// collected, which line finishes the exchange, and how long the exchange may take.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace morvel {

enum class Command {
    INFO,
    SettREAD,
    SettSAVE,
    SensREAD,
    SensDATA,
    SensDELL,
    SensSAVE,
    SCANmod2,
    SCANmod3,
    SCANmod8,
    SCANBLE,
    FOTAcpu,
    FOTAmcu,
    PASS,
    WAIT,
    REBOOT,
};

struct CommandInfo {
    Command command;
    const char* name;
    const char* text;       // written after the data lines; "" writes nothing
    const char* lineRegex;  // a reply line containing a match is collected
    const char* endRegex;   // the first reply line containing a match finishes the exchange
    int timeoutSeconds;
};

const CommandInfo& commandInfo(Command c);
const std::array<CommandInfo, 16>& commandTable();

QString commandName(Command c);      // "INFO"
QString commandText(Command c);      // "INFO:stat\r\n"
QString commandTextForm(Command c);  // "Command.INFO"
int commandTimeoutSeconds(Command c);
std::optional<Command> commandFromName(const QString& name);

namespace line {

inline constexpr char kCrLf[] = "\r\n";

// "SETT:<id>:<value>"
QString settWriteLine(const QString& id, const QString& value);
// "SENS:" + the 15 fields joined by ":"
QString sensWriteLine(const QStringList& fields);
// "UART:OPEN:<password>"
QString uartUnlockLine(const QString& password);

// A line as it goes on the wire: CR LF appended unless the line already ends with CR LF.
// Returns none when the line holds a CR or LF anywhere else: such a line would inject further
// device commands.
std::optional<QString> frame(const QString& line);

// Characters up to U+00FF become single bytes (the inverse of how received bytes are read);
// characters above are written as UTF-8.
QByteArray encode(const QString& text);
// Every received byte becomes one character with the byte's value.
QString decode(const QByteArray& bytes);

// The line with its secrets masked: the password of an unlock line and the value of setting
// 0008 (owner token) and 0012 (port password), in lines written and received. The mask reaches
// to the end of the text, past any CR or LF in it.
QString masked(const QString& line);
// Whether masked() hides anything in the line. What is logged of such a line tells nothing of
// its secret's length either.
bool holdsSecret(const QString& line);

// Cuts CR LF-ended lines off the front of a receive buffer.
class LineAssembler {
public:
    static constexpr qsizetype kMaxPendingChars = 64 * 1024;

    // Appends received bytes; returns the complete, trimmed, non-empty lines now available.
    QStringList feed(const QByteArray& bytes);
    const QString& buffer() const { return buf; }
    void clear() { buf.clear(); }

private:
    QString buf;
};

}  // namespace line

}  // namespace morvel

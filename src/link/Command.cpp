/*
 * Holds the protocol's command table and lookups by command or name, builds and frames outgoing
 * lines, maps text to and from bytes, masks secrets for logging, and cuts received bytes into
 * lines. commandInfo indexes the table by the enum's value, so every by-command lookup depends on
 * the table's order. decode and the first branch of encode both map one byte to one character, so
 * received Latin-1 text written back gives the same bytes. LineAssembler keeps the undelivered
 * bytes between calls and bounds them.
 */
#include "Command.h"

#include <QRegularExpression>

namespace morvel {

namespace {

// Entry i must describe enumerator i: commandInfo reads kTable[static_cast<size_t>(c)], and the 16
// entries follow the enum's 16 values in order.
constexpr std::array<CommandInfo, 16> kTable{{
    {Command::INFO, "INFO", "INFO:stat\r\n", R"(INFO:STAT:\S*:.*)", "INFO:STAT:FINISH", 5},
    {Command::SettREAD, "SettREAD", "SETT:read\r\n", R"(SETT:\d\d\d\d:.*)", "SETT:READ:FINISH", 5},
    {Command::SettSAVE, "SettSAVE", "SETT:save\r\n", ".*Save file .*", "SETT:SAVE:FINISH", 5},
    {Command::SensREAD, "SensREAD", "SENS:read\r\n", R"(SENS:\S*:\S*:\S*:.*)", "SENS:READ:FINISH", 5},
    {Command::SensDATA, "SensDATA", "SENS:data\r\n", R"(SENS:DATA:\S*:\S*:\S*:\S*)", "SENS:DATA:FINISH", 5},
    {Command::SensDELL, "SensDELL", "SENS:delete:0\r\n", "ERROR", "SENS:DELL:FINISH", 5},
    {Command::SensSAVE, "SensSAVE", "SENS:save\r\n", ".*Save file .*", "SENS:SAVE:FINISH", 10},
    {Command::SCANmod2, "SCANmod2", "SENS:SCAN:2:10\r\n", "SCAN:[0-9A-F]{8}::[0-9A-F]{2,16}", "SENS:SCAN:FINISH", 20},
    {Command::SCANmod3, "SCANmod3", "SENS:SCAN:3:20\r\n", "SCAN:[0-9A-F]{8}::[0-9A-F]{2,32}", "SENS:SCAN:FINISH", 30},
    {Command::SCANmod8, "SCANmod8", "SENS:SCAN:8:30\r\n", "SCAN:[0-9A-F]{8}::[0-9A-F]{2,16}", "SENS:SCAN:FINISH", 60},
    {Command::SCANBLE, "SCANBLE", "SENS:SCAN:5:20\r\n", "SCAN:[0-9A-F]{12}:[0-9]{1,3}:[0-9A-F]{2,128}",
     "SENS:SCAN:FINISH", 30},
    {Command::FOTAcpu, "FOTAcpu", "FOTA:update:cpu\r\n", "FOTA.*", "FOTA:UPDT:FINISH", 50},
    {Command::FOTAmcu, "FOTAmcu", "FOTA:update:mcu\r\n", "FOTA.*", "FOTA:UPDT:FINISH", 120},
    {Command::PASS, "PASS", "", "UART:.*", "UART:*", 2},
    {Command::WAIT, "WAIT", "", "Start", R"(Activate PDP \[OK\])", 60},
    {Command::REBOOT, "REBOOT", "INFO:kill", "Start", "INFO:KILL:FINISH", 5},
}};

}  // namespace

const std::array<CommandInfo, 16>& commandTable() { return kTable; }

const CommandInfo& commandInfo(Command c) { return kTable[static_cast<std::size_t>(c)]; }

QString commandName(Command c) { return QString::fromLatin1(commandInfo(c).name); }

QString commandText(Command c) { return QString::fromLatin1(commandInfo(c).text); }

QString commandTextForm(Command c) { return QStringLiteral("Command.") + commandName(c); }

int commandTimeoutSeconds(Command c) { return commandInfo(c).timeoutSeconds; }

// A linear, case-sensitive search over the names; a name not in the table, such as "info", gives
// none.
std::optional<Command> commandFromName(const QString& name) {
    for (const auto& info : kTable)
        if (name == QLatin1String(info.name)) return info.command;
    return std::nullopt;
}

namespace line {

QString settWriteLine(const QString& id, const QString& value) { return QStringLiteral("SETT:") + id + u':' + value; }

QString sensWriteLine(const QStringList& fields) { return QStringLiteral("SENS:") + fields.join(u':'); }

QString uartUnlockLine(const QString& password) { return QStringLiteral("UART:OPEN:") + password; }

// Examples: "INFO:stat" and "INFO:stat\r\n" both give "INFO:stat\r\n"; "A\rB" and "A\r" give none,
// since a lone CR is not the ending CR LF.
std::optional<QString> frame(const QString& l) {
    QString body = l;
    const bool ended = body.endsWith(QLatin1String(kCrLf));
    if (ended) body.chop(2);
    if (body.contains(u'\r') || body.contains(u'\n')) return std::nullopt;
    return body + QLatin1String(kCrLf);
}

QByteArray encode(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // Example: U+00E9 becomes the single byte 0xE9, while U+20AC is written as its three UTF-8
        // bytes.
        if (ch.unicode() <= 0xFF) {
            out.append(static_cast<char>(ch.unicode()));
            continue;
        }
        // Above U+00FF: UTF-8, keeping surrogate pairs together.
        qsizetype len = 1;
        // A surrogate pair is converted as one unit so that the character becomes one four-byte
        // UTF-8 sequence.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) len = 2;
        out.append(text.mid(i, len).toUtf8());
        i += len - 1;
    }
    return out;
}

QString decode(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

namespace {

// The line with its secrets masked; *hidden tells whether there was one.
QString maskSecrets(const QString& l, bool* hidden) {
    static const QString kMask = QStringLiteral("****");
    // Everything after the prefix is masked, up to the end of the text: a CR or LF inside the
    // text does not end the secret.
    static const QRegularExpression unlock(QStringLiteral("(UART:OPEN:)(.*)\\z"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression sett(QStringLiteral("(SETT:(?:0008|0012):)(.*)\\z"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString out = l;
    // Each pattern is tried once against the current text and masks from its group 2 to the end;
    // an empty capture leaves the line as it is.
    auto apply = [&](const QRegularExpression& re) {
        const auto m = re.match(out);
        if (!m.hasMatch() || m.capturedLength(2) == 0) return;
        // Answers such as "UART:OPEN:ERROR" hold no secret.
        const QString secret = m.captured(2).trimmed();
        // The pointer comparison tells which pattern is applied; only unlock lines carry the ERROR
        // and OK replies.
        if (&re == &unlock && (secret == QLatin1String("ERROR") || secret == QLatin1String("OK"))) return;
        // The mask has a fixed length, so "SETT:0012:abc" and "SETT:0012:abcdefgh" both log as
        // "SETT:0012:****".
        out = out.left(m.capturedStart(2)) + kMask;
        *hidden = true;
    };
    apply(unlock);
    // The settings pattern runs on the result of the unlock pass, so a line matched by both ends
    // up masked once.
    apply(sett);
    return out;
}

}  // namespace

QString masked(const QString& l) {
    bool hidden = false;
    return maskSecrets(l, &hidden);
}

bool holdsSecret(const QString& l) {
    bool hidden = false;
    (void)maskSecrets(l, &hidden);
    return hidden;
}

// Example: a buffer "AB\r\n\r\nC" yields ["AB"] (the empty line is skipped) and keeps "C" for the
// next call.
QStringList LineAssembler::feed(const QByteArray& bytes) {
    buf += decode(bytes);
    QStringList lines;
    qsizetype pos;
    while ((pos = buf.indexOf(QLatin1String(kCrLf))) >= 0) {
        // A line longer than any the protocol has is garbage, whatever size of chunk it came in.
        if (pos <= kMaxPendingChars) {
            const QString l = buf.left(pos).trimmed();
            if (!l.isEmpty()) lines << l;
        }
        // The line and its CR LF are removed even when the line was too long to deliver, so
        // parsing resumes at the next line.
        buf.remove(0, pos + 2);
    }
    // A line without end that outgrows the limit is dropped now, so that the buffer stays bounded.
    if (buf.size() > kMaxPendingChars) buf.clear();
    return lines;
}

}  // namespace line

}  // namespace morvel

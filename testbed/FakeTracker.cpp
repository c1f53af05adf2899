/*
 * Plays a tracker at the far end of a pseudo-terminal. The application opens the slave through a
 * symlink, while the fake reads the master, splits what arrives into CRLF-terminated lines, logs
 * them and answers. Each line passes the lock check, then the test's scripts, newest first, then
 * the built-in handling of unlock, status, settings and sensor commands. Answers go through a
 * queue of optionally delayed pieces into an output buffer that is written to the master as fast
 * as the terminal takes it. A hang-up closes only the master; _closeFds tears everything down and
 * removes the link.
 */
#include "FakeTracker.h"

#include "BuildSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace morvel::testbed {
namespace {

const QString kUnlockPrefix = QStringLiteral("UART:OPEN:");
// The field of the status line that holds the work time, in seconds since the tracker started.
constexpr int kWorktimeField = 24;

// errno is read here, so this must be called straight after the failing call, before anything else
// can change it.
QString osError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

QString FakeTracker::defaultStatusLine() {
    // A fixed default line; statusLine, countsUptime and updatesFirmware split it on ":" and work
    // on single fields.
    return QStringLiteral("INFO:STAT:860000000000001:255010000000001:TR10:1.2.3:0.9.1:0:READY:REG:23:Operator:OK:"
                          "10.0.0.2:OK:OK:gps.example.net:21000:2024-05-01 12.00.00:FIX:50.4501:30.5234:0.9:9:"
                          "01d02h03m:2097152:1048576");
}

FakeTracker::FakeTracker(QObject* parent)
    : QObject(parent), unlockPassword(QString::fromUtf8(build::kDefaultUnlockPassword)), status(defaultStatusLine()) {
    clock.start();
    // The settings every fake answers SETT:read with, in this order, until a test changes them.
    settingsList = {{QStringLiteral("0001"), QStringLiteral("60")},
                    {QStringLiteral("0002"), QStringLiteral("gps.example.net")},
                    {QStringLiteral("0003"), QStringLiteral("21000")},
                    {QStringLiteral("0004"), QStringLiteral("internet")}};
    // Two sensors; setSensors gives each the value "0".
    setSensors(
        {QStringLiteral("1:1:0:0:0:1:0:FLS1:0:4095:0:0:0:0:0"), QStringLiteral("2:2:0:0:0:2:0:IGN:0:1:0:0:0:0:0")});

    // Holds back a delayed queue item; it fires once, and _pump starts it again for the next one.
    delayTimer = new QTimer(this);
    delayTimer->setSingleShot(true);
    delayTimer->setTimerType(Qt::PreciseTimer);
    connect(delayTimer, &QTimer::timeout, this, &FakeTracker::_pump);

    // Non-blocking, so reads and writes give EAGAIN instead of stalling the event loop. Every
    // failure below sets the error, closes what was opened and leaves isOpen() false.
    masterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (masterFd < 0) {
        error = osError("posix_openpt");
        return;
    }
    char name[128] = {};
    if (::grantpt(masterFd) != 0 || ::unlockpt(masterFd) != 0 || ::ptsname_r(masterFd, name, sizeof name) != 0) {
        error = osError("grantpt/unlockpt/ptsname_r");
        _closeFds();
        return;
    }
    // The fake keeps its own slave descriptor open, so reading the master never meets EIO when the
    // application closes its end.
    slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (!_linkInOwnFolder(name)) {
        error = osError("symlink");
        linkPath.clear();
        _closeFds();
        return;
    }
    path = linkPath;
    termios tio{};
    if (slaveFd < 0 || ::tcgetattr(slaveFd, &tio) != 0) {
        error = osError("open slave");
        _closeFds();
        return;
    }
    // Raw from the start: nothing is echoed back and no byte is translated.
    ::cfmakeraw(&tio);
    if (::tcsetattr(slaveFd, TCSANOW, &tio) != 0) {
        error = osError("tcsetattr");
        _closeFds();
        return;
    }

    // The read notifier stays on, while the write notifier is enabled only while the terminal
    // refuses bytes.
    readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &FakeTracker::_readMaster);
    writeNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &FakeTracker::_writeOut);
}

FakeTracker::~FakeTracker() { _closeFds(); }

bool FakeTracker::_linkInOwnFolder(const char* target) {
    // The application reaches the fake through a link of its own rather than the terminal's
    // number: numbers are reused by the next pseudo-terminal of any process, and a port left
    // mapped to a finished fake must find nothing, not another test's tracker. The folder is the
    // process's own: a link found there was left by an earlier process of the same number that
    // ended without removing it. The last fake to close removes the folder, so a fake of another
    // thread may remove it between its making and the link: then it is made again.
    static std::atomic<int> serial{0};
    // Example: in process 4242 the third fake links "tracker-3" inside "morvel-fake-ports-4242" in
    // the temporary folder.
    const QString folder = QDir::temp().filePath(QStringLiteral("morvel-fake-ports-%1").arg(::getpid()));
    linkPath = folder + QStringLiteral("/tracker-%1").arg(++serial);
    const QByteArray link = QFile::encodeName(linkPath);
    for (int attempt = 0; attempt < 3; ++attempt) {
        QDir().mkpath(folder);
        ::unlink(link.constData());
        if (::symlink(target, link.constData()) == 0) return true;
        // Only ENOENT, the folder having vanished meanwhile, is worth another try; any other error
        // ends it.
        if (errno != ENOENT) return false;
    }
    return false;
}

bool FakeTracker::isOpen() const { return masterFd >= 0; }
QString FakeTracker::errorString() const { return error; }
QString FakeTracker::slavePath() const { return path; }
qint64 FakeTracker::elapsedMs() const { return clock.elapsed(); }

QList<FakeTracker::ReceivedLine> FakeTracker::received() const { return lines; }

QStringList FakeTracker::receivedLines() const {
    QStringList texts;
    for (const auto& line : lines) texts << line.text;
    return texts;
}

void FakeTracker::clearReceived() { lines.clear(); }

bool FakeTracker::waitForLines(int count, int timeoutMs) {
    // Waits while processing events, so the master keeps being read; lines from before the call
    // count towards the total.
    return QTest::qWaitFor([&] { return lines.size() >= count; }, timeoutMs);
}

bool FakeTracker::waitForLine(const QString& text, int timeoutMs) {
    return QTest::qWaitFor([&] { return receivedLines().contains(text); }, timeoutMs);
}

void FakeTracker::onLine(const QString& line, const QStringList& replies, int times) {
    // Matches the exact text and gives the same replies each time it fires.
    onLine([line](const QString& received) { return received == line; }, [replies](const QString&) { return replies; },
           times);
}

void FakeTracker::onLine(Match match, Respond respond, int times) {
    // Prepended, so the newest script is tried first and overrides older ones that match the same
    // line.
    scripts.prepend({std::move(match), std::move(respond), times});
}

void FakeTracker::clearScripts() { scripts.clear(); }
void FakeTracker::setSilent(bool value) { silent = value; }
void FakeTracker::setSilentSettingsSave(bool on) { silentSettingsSave = on; }
void FakeTracker::setReplyDelay(int ms) { replyDelayMs = std::max(ms, 0); }

void FakeTracker::setChunking(int bytes, int delayMs) {
    chunkBytes = std::max(bytes, 0);
    chunkDelayMs = std::max(delayMs, 0);
}

// Each line gets CRLF. Without chunking the whole answer is one queue item; with it, the first
// piece waits the reply delay and every later piece the chunk delay. Example: 10 bytes in chunks
// of 4 go as 4, 4 and 2 bytes.
void FakeTracker::reply(const QStringList& replyLines) {
    if (replyLines.isEmpty()) return;
    QByteArray bytes;
    for (const QString& line : replyLines) bytes += line.toUtf8() + "\r\n";
    if (chunkBytes <= 0) {
        _queue(bytes, replyDelayMs);
        return;
    }
    for (qsizetype at = 0; at < bytes.size(); at += chunkBytes)
        _queue(bytes.mid(at, chunkBytes), at == 0 ? replyDelayMs : chunkDelayMs);
}

void FakeTracker::sendRaw(const QByteArray& bytes, int delayMs) { _queue(bytes, std::max(delayMs, 0)); }

qsizetype FakeTracker::pendingOutput() const {
    qsizetype total = outBuffer.size();
    for (const auto& item : outQueue) total += item.bytes.size();
    return total;
}

int FakeTracker::unreadByPort() const {
    int count = 0;
    // FIONREAD on the slave counts bytes written to the master that the port has not read yet; it
    // gives 0 when the slave is closed or the ioctl fails.
    if (slaveFd < 0 || ::ioctl(slaveFd, FIONREAD, &count) != 0) return 0;
    return count;
}

void FakeTracker::restartsLockedOnKill() {
    // The reply is queued before the restart locks the fake, so it still goes out; the empty list
    // adds no second answer.
    onLine([](const QString& l) { return l == QLatin1String("INFO:kill"); },
           [this](const QString&) {
               reply({QStringLiteral("Start"), QStringLiteral("INFO:KILL:FINISH")});
               _restart();
               return QStringList{};
           });
}

void FakeTracker::countsUptime() {
    uptimeCounting = true;
    // The work-time field of the current line is the start value; a field that is not a number
    // gives 0.
    uptimeAtStart = status.split(QLatin1Char(':')).value(kWorktimeField).toLongLong();
    uptimeClock.start();
}

void FakeTracker::_restart() {
    // A restart locks the port again and, while counting, starts the work time from zero.
    setLocked(true);
    if (uptimeCounting) {
        uptimeAtStart = 0;
        uptimeClock.start();
    }
}

void FakeTracker::updatesFirmware(const QString& firmware, const QString& mcu, int restartMs) {
    // Fields 5 and 6 of the status line are the firmware and the MCU version.
    const auto respond = [this, firmware, mcu, restartMs](const QString& l) {
        const bool toMcu = l.endsWith(QLatin1String("mcu"));
        const QString version = toMcu ? mcu : firmware;
        QTimer::singleShot(restartMs, this, [this, toMcu, version] {
            QStringList fields = status.split(QLatin1Char(':'));
            if (fields.size() > 6) fields[toMcu ? 6 : 5] = version;
            status = fields.join(QLatin1Char(':'));
            _restart();
            reply({QStringLiteral("Start"), QStringLiteral("Activate PDP [OK]")});
        });
        return QStringList{QStringLiteral("FOTA:UPDT:START:%1").arg(version), QStringLiteral("FOTA:UPDT:100%"),
                           QStringLiteral("FOTA:UPDT:FINISH")};
    };
    onLine(
        [](const QString& l) { return l == QLatin1String("FOTA:update:mcu") || l == QLatin1String("FOTA:update:cpu"); },
        respond);
}

void FakeTracker::hangUp() {
    // Only the tracker's end closes. The fake keeps its slave descriptor until it is destroyed, so
    // that the terminal's number is not handed to another pseudo-terminal meanwhile: a port opened
    // again by its path must find nothing there, not some other test's tracker.
    const int heldSlave = slaveFd;
    // With slaveFd at -1, _closeFds leaves the slave open; the destructor's _closeFds closes it
    // later.
    slaveFd = -1;
    _closeFds();
    slaveFd = heldSlave;
}

void FakeTracker::hangUpOn(Match match, HangUp when) {
    // Only one trigger is kept, and a new one replaces it; _readMaster clears it on its first
    // match.
    hangUpMatch = std::move(match);
    hangUpWhen = when;
}

void FakeTracker::hangUpOn(const QString& line, HangUp when) {
    hangUpOn([line](const QString& received) { return received == line; }, when);
}

void FakeTracker::_hangUpWhenRead(int quietChecks) {
    // The answer is out when nothing is queued here and the port has read every byte of it. Bytes
    // written to the master take a moment to show in the port's input queue, so the queue must be
    // seen empty on a few checks in a row.
    if (masterFd < 0) return;
    // Checks run 10 ms apart and count 1, 2, 3, 4 while nothing is pending, so the hang-up comes
    // about 30 ms after the first quiet check; any byte seen resets the count to 0.
    quietChecks = (pendingOutput() == 0 && unreadByPort() == 0) ? quietChecks + 1 : 0;
    if (quietChecks >= 4) {
        hangUp();
        return;
    }
    QTimer::singleShot(10, this, [this, quietChecks] { _hangUpWhenRead(quietChecks); });
}

void FakeTracker::setLocked(bool value) { locked = value; }
bool FakeTracker::isLocked() const { return locked; }
void FakeTracker::setPassword(const QString& value) { unlockPassword = value; }
QString FakeTracker::password() const { return unlockPassword; }

void FakeTracker::setPasswordSetting(const QString& id) {
    // Takes the setting's current value as the password when the setting is held; later saves of
    // that setting change the password too.
    passwordSetting = id;
    for (const auto& [held, value] : settingsList)
        if (held == id) unlockPassword = value;
}

void FakeTracker::setStatusLine(const QString& line) {
    status = line;
    // Counting starts again from the work time of the new line.
    if (uptimeCounting) countsUptime();
}

QString FakeTracker::statusLine() const {
    if (!uptimeCounting) return status;
    QStringList fields = status.split(QLatin1Char(':'));
    if (fields.size() <= kWorktimeField) return status;
    // Example: a start of 100 and 2500 ms elapsed give 102; a line too short to hold the field is
    // given as it is.
    fields[kWorktimeField] = QString::number(uptimeAtStart + uptimeClock.elapsed() / 1000);
    return fields.join(QLatin1Char(':'));
}
void FakeTracker::setSettings(const QList<QPair<QString, QString>>& value) { settingsList = value; }
QList<QPair<QString, QString>> FakeTracker::settings() const { return settingsList; }

void FakeTracker::setSetting(const QString& id, const QString& value) {
    // An existing id keeps its position and only its value changes; an unknown id is appended, so
    // SETT:read keeps its order.
    for (auto& entry : settingsList) {
        if (entry.first == id) {
            entry.second = value;
            return;
        }
    }
    settingsList.append({id, value});
}

QString FakeTracker::setting(const QString& id) const {
    for (const auto& entry : settingsList)
        if (entry.first == id) return entry.second;
    return {};
}

void FakeTracker::setSensors(const QStringList& value) {
    sensorList = value;
    // Every value goes back to "0" whenever the list is replaced, one per sensor.
    sensorValueList = QStringList(value.size(), QStringLiteral("0"));
}

QStringList FakeTracker::sensors() const { return sensorList; }

void FakeTracker::setSensorValue(int index, const QString& value) {
    // An index out of range is ignored.
    if (index >= 0 && index < sensorValueList.size()) sensorValueList[index] = value;
}

QStringList FakeTracker::sensorValues() const { return sensorValueList; }
int FakeTracker::settingsSaves() const { return settingsSaveCount; }
int FakeTracker::sensorSaves() const { return sensorSaveCount; }

void FakeTracker::_readMaster() {
    char buffer[4096];
    // Drains the master before parsing; a line cut by a read stays in inBuffer until its CRLF
    // arrives.
    for (;;) {
        const ssize_t n = ::read(masterFd, buffer, sizeof buffer);
        if (n > 0) {
            inBuffer.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EAGAIN: all read. EIO cannot happen while the fake holds the slave open.
    }
    for (;;) {
        const qsizetype end = inBuffer.indexOf("\r\n");
        if (end < 0) break;
        ReceivedLine line;
        // raw keeps the CRLF and text drops it.
        line.raw = inBuffer.left(end + 2);
        line.text = QString::fromUtf8(inBuffer.constData(), end);
        line.atMs = clock.elapsed();
        inBuffer.remove(0, end + 2);
        lines.append(line);
        emit lineReceived(line.text);
        if (masterFd < 0) return;  // hung up by a listener
        // The trigger is cleared on its first match, so it fires only once.
        const bool hangUpHere = hangUpMatch && hangUpMatch(line.text);
        if (hangUpHere) hangUpMatch = nullptr;
        if (hangUpHere && hangUpWhen == HangUp::OnReceipt) {
            hangUp();
            return;
        }
        // For the other hang-up mode the line is answered first, and the master is closed only
        // once the port has read the answer.
        _handleLine(line.text);
        if (masterFd < 0) return;  // hung up by a script
        if (hangUpHere) {
            _hangUpWhenRead(0);
            return;  // whatever else arrived is never read
        }
    }
}

void FakeTracker::_handleLine(const QString& line) {
    if (silent) return;
    // While locked, only lines with the unlock prefix go on; anything else gets "UART:CLOSE", and
    // no script sees it.
    if (locked && !line.startsWith(kUnlockPrefix)) {
        reply({QStringLiteral("UART:CLOSE")});
        return;
    }
    // The first matching script wins. A positive count goes down with each use and removes the
    // script at zero, while a count of zero or below keeps it. The responder is copied first
    // because removeAt destroys the script.
    for (qsizetype i = 0; i < scripts.size(); ++i) {
        if (!scripts[i].match(line)) continue;
        Respond respond = scripts[i].respond;
        if (scripts[i].times > 0 && --scripts[i].times == 0) scripts.removeAt(i);
        reply(respond(line));
        return;
    }
    reply(_builtIn(line));
}

// Gives the answer lines, or none when a line needs no answer; reply() then sends nothing.
QStringList FakeTracker::_builtIn(const QString& line) {
    static const QRegularExpression settingLine(QStringLiteral("^SETT:(\\d{4}):(.*)$"));

    if (line.startsWith(kUnlockPrefix)) {
        // A wrong password answers an error and leaves the lock as it is.
        if (line.mid(kUnlockPrefix.size()) != unlockPassword) return {QStringLiteral("UART:OPEN:ERROR")};
        locked = false;
        return {QStringLiteral("UART:OPEN:OK")};
    }
    if (line == QLatin1String("INFO:stat")) return {statusLine(), QStringLiteral("INFO:STAT:FINISH")};
    if (line == QLatin1String("SETT:read")) {
        QStringList out;
        for (const auto& [id, value] : settingsList) out << QStringLiteral("SETT:%1:%2").arg(id, value);
        out << QStringLiteral("SETT:READ:FINISH");
        return out;
    }
    if (line == QLatin1String("SETT:save")) {
        // With silentSettingsSave, SETT:save answers nothing and applies nothing, since each SETT
        // line was already applied on arrival.
        if (silentSettingsSave) return {};
        for (const auto& [id, value] : pendingSettings) {
            setSetting(id, value);
            if (!passwordSetting.isEmpty() && id == passwordSetting) unlockPassword = value;
        }
        pendingSettings.clear();
        ++settingsSaveCount;
        return {QStringLiteral("Save file settings"), QStringLiteral("SETT:SAVE:FINISH")};
    }
    if (const auto m = settingLine.match(line); m.hasMatch()) {
        if (silentSettingsSave) {
            setSetting(m.captured(1), m.captured(2));
            if (!passwordSetting.isEmpty() && m.captured(1) == passwordSetting) unlockPassword = m.captured(2);
            return {};
        }
        // Staged until SETT:save, which applies the values in arrival order.
        pendingSettings.append({m.captured(1), m.captured(2)});
        return {};
    }
    if (line == QLatin1String("SENS:read")) {
        QStringList out;
        for (const QString& sensor : sensorList) out << QStringLiteral("SENS:") + sensor;
        out << QStringLiteral("SENS:READ:FINISH");
        return out;
    }
    if (line == QLatin1String("SENS:data")) {
        QStringList out;
        for (qsizetype i = 0; i < sensorList.size(); ++i) {
            const QStringList fields = sensorList[i].split(QLatin1Char(':'));
            // Example: the default first sensor at index 0 with value "0" gives
            // "SENS:DATA:1:1:1:0", that is, its number counted from 1, its first two fields and
            // its value.
            out << QStringLiteral("SENS:DATA:%1:%2:%3:%4")
                       .arg(i + 1)
                       .arg(fields.value(0), fields.value(1), sensorValueList.value(i));
        }
        out << QStringLiteral("SENS:DATA:FINISH");
        return out;
    }
    if (line == QLatin1String("SENS:delete:0")) {
        setSensors({});
        return {QStringLiteral("SENS:DELL:FINISH")};
    }
    if (line == QLatin1String("SENS:save")) {
        // Saving replaces the whole list with the staged rows and resets every value to "0".
        setSensors(pendingSensors);
        pendingSensors.clear();
        ++sensorSaveCount;
        return {QStringLiteral("Save file sensors"), QStringLiteral("SENS:SAVE:FINISH")};
    }
    // Any other SENS line with at least 15 colons is staged as a sensor row without "SENS:". The
    // default "1:1:0:0:0:1:0:FLS1:0:4095:0:0:0:0:0" has 14 colons, and the prefix makes 15.
    if (line.startsWith(QLatin1String("SENS:")) && line.count(QLatin1Char(':')) >= 15) {
        pendingSensors.append(line.mid(5));
        return {};
    }
    return {};
}

void FakeTracker::_queue(QByteArray bytes, int delayMs) {
    // Nothing is queued once the master is closed or when there are no bytes.
    if (masterFd < 0 || bytes.isEmpty()) return;
    outQueue.push_back({std::move(bytes), delayMs});
    _pump();
}

void FakeTracker::_pump() {
    // While a delay runs, everything behind it waits, so the pieces keep their order.
    if (delayTimer->isActive()) return;  // the front item is still waiting
    while (!outQueue.empty()) {
        Outgoing& front = outQueue.front();
        // A delayed front item starts the timer and stops the loop; when the timer fires, _pump
        // runs again and moves that item out with no delay.
        if (front.delayMs > 0) {
            delayTimer->start(front.delayMs);
            front.delayMs = 0;  // due when the timer fires
            break;
        }
        outBuffer += front.bytes;
        outQueue.pop_front();
    }
    _writeOut();
}

void FakeTracker::_writeOut() {
    while (masterFd >= 0 && !outBuffer.isEmpty()) {
        // A partial write removes only what went out, and the loop retries the rest.
        const ssize_t n = ::write(masterFd, outBuffer.constData(), size_t(outBuffer.size()));
        if (n > 0) {
            outBuffer.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier->setEnabled(true);  // the terminal's input queue is full: wait for room
            return;
        }
        // Any other error is recorded and the unsent bytes are dropped.
        error = osError("write master");
        outBuffer.clear();
    }
    // With the buffer empty or the master closed, the write notifier is switched off so it stops
    // firing; after _closeFds it is null.
    if (writeNotifier) writeNotifier->setEnabled(false);
}

void FakeTracker::_closeFds() {
    // The notifiers may be the senders of the slot now running.
    for (QSocketNotifier* notifier : {readNotifier, writeNotifier}) {
        if (!notifier) continue;
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    readNotifier = nullptr;
    writeNotifier = nullptr;
    if (delayTimer) delayTimer->stop();
    outQueue.clear();
    outBuffer.clear();
    // Removing the link makes a port still mapped to this fake find nothing.
    if (!linkPath.isEmpty()) {
        ::unlink(QFile::encodeName(linkPath).constData());
        // Removed only when empty: the links of the process's other fakes keep it.
        ::rmdir(QFile::encodeName(QFileInfo(linkPath).path()).constData());
    }
    linkPath.clear();
    if (masterFd >= 0) ::close(masterFd);
    if (slaveFd >= 0) ::close(slaveFd);
    slaveFd = -1;
    masterFd = -1;
}

}  // namespace morvel::testbed

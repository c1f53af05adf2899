#pragma once
// A simulated tracker on a pseudo-terminal pair. The application side opens slavePath() like any
// serial port (through the POSIX back end); the fake reads and writes the master side.
//
// It lives on the thread that creates it and needs that thread's event loop. It assembles the
// received bytes into CR LF lines, records each with its arrival time, and answers in this order:
//   0. a hang-up set for the line (hangUpOn) closes the tracker's end before or after its answer;
//   1. silent (setSilent): nothing at all;
//   2. locked (setLocked) and the line is not "UART:OPEN:...": "UART:CLOSE";
//   3. the scripts (onLine), the one added last first;
//   4. the built-in device: "UART:OPEN:<password>", "INFO:stat", "SETT:read", "SETT:<id>:<value>"
//      + "SETT:save", "SENS:read", "SENS:data", "SENS:delete:0", "SENS:<15 fields>" + "SENS:save";
//      any other line gets no answer.
// Replies go out through one queue, in order, with the reply delay and chunking that are set.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace morvel::testbed {

class FakeTracker : public QObject {
    Q_OBJECT
public:
    struct ReceivedLine {
        QString text;     // the line without its CR LF, decoded as UTF-8, not trimmed
        QByteArray raw;   // the bytes as received, CR LF included
        qint64 atMs = 0;  // arrival of its CR LF, in elapsedMs()
    };
    using Match = std::function<bool(const QString& line)>;
    // Returns the reply lines (CR LF is added to each). It may also call reply()/sendRaw() itself
    // and return nothing.
    using Respond = std::function<QStringList(const QString& line)>;

    // A 27-field status line (IMEI 860000000000001, firmware 1.2.3, MCU 0.9.1).
    static QString defaultStatusLine();

    explicit FakeTracker(QObject* parent = nullptr);
    ~FakeTracker() override;

    // False when the pseudo-terminal could not be created; errorString() says why.
    bool isOpen() const;
    QString errorString() const;
    // The device path for the application side: a link to the pseudo-terminal's slave, made for
    // this fake alone in a folder of the process's own, and removed when its end closes (the folder
    // too, with the last link in it).
    QString slavePath() const;
    // Milliseconds since the fake was created: the clock of ReceivedLine::atMs.
    qint64 elapsedMs() const;

    // --- what was received ---
    QList<ReceivedLine> received() const;
    QStringList receivedLines() const;  // the texts of received()
    void clearReceived();
    // Run the event loop until at least `count` lines (in total, since the last clearReceived) or
    // the line `text` have arrived; false on time-out. For tests only.
    bool waitForLines(int count, int timeoutMs = 5000);
    bool waitForLine(const QString& text, int timeoutMs = 5000);

    // --- scripted answers ---
    // Answers a received line equal to `line` with `replies` (an empty list: stays silent for it).
    // `times` limits how often the script applies (-1: always).
    void onLine(const QString& line, const QStringList& replies, int times = -1);
    void onLine(Match match, Respond respond, int times = -1);
    // Restarts on "INFO:kill" ("Start", then the end line) and comes back locked.
    void restartsLockedOnKill();
    // From now on the work time of the status line (its field 24) counts the seconds since the
    // tracker started, as a running tracker's does: from the value the line holds now, growing with
    // the clock. A restart ("INFO:kill" with restartsLockedOnKill, a firmware update) counts from 0
    // again.
    void countsUptime();
    // Takes a firmware update over the air as a tracker does: "FOTA:update:mcu" (or
    // "FOTA:update:cpu") is answered with progress lines and "FOTA:UPDT:FINISH"; `restartMs` later
    // the tracker restarts with `mcu` (or `firmware`) as the version in its status line, reports
    // "Start" and "Activate PDP [OK]" and is locked until its password is sent.
    void updatesFirmware(const QString& firmware, const QString& mcu, int restartMs = 1000);
    void clearScripts();
    // A silent device records what it receives and answers nothing.
    void setSilent(bool silent);
    // A device that stores each "SETT:<id>:<value>" line as it arrives and gives "SETT:save" no
    // answer: a read afterwards shows what was sent, though the save was never confirmed.
    void setSilentSettingsSave(bool on);

    // --- timing of replies ---
    // Waits this long before the first byte of each reply.
    void setReplyDelay(int ms);
    // Splits every reply into chunks of `bytes` bytes, `delayMs` apart (bytes <= 0: one block).
    void setChunking(int bytes, int delayMs);

    // --- sending on its own ---
    // Queues lines as one reply (CR LF added to each), with the reply delay and chunking.
    void reply(const QStringList& lines);
    // Queues bytes unchanged, after `delayMs`, without chunking.
    void sendRaw(const QByteArray& bytes, int delayMs = 0);
    // Bytes queued but not yet written to the master.
    qsizetype pendingOutput() const;
    // Bytes written to the master that the port side has not read yet (they wait in the
    // terminal's input queue, also while the application has the port closed).
    int unreadByPort() const;
    // Closes the tracker's end of the pseudo-terminal: the application's open port sees a hang-up,
    // and the port's path no longer opens.
    void hangUp();
    // When to hang up on a line set with hangUpOn.
    enum class HangUp {
        OnReceipt,   // as the line arrives: it is recorded, but neither handled nor answered
        AfterReply,  // once the line is handled and the port has read the whole answer
    };
    // Hangs up on the first received line that `match` accepts (or that equals `line`), once.
    // A test of a write that is cut short uses it, e.g. hangUpOn("SENS:save", HangUp::OnReceipt):
    // the save lines went out, the device never confirmed them.
    void hangUpOn(Match match, HangUp when);
    void hangUpOn(const QString& line, HangUp when);

    // --- lock ---
    void setLocked(bool locked);
    bool isLocked() const;
    // The password that "UART:OPEN:<password>" must carry; the build's default unlock password
    // at the start.
    void setPassword(const QString& password);
    QString password() const;
    // The setting that holds the port password, as on a real tracker: its value becomes the
    // password now (when the tracker holds it) and whenever a "SETT:save" stores it.
    void setPasswordSetting(const QString& id);

    // --- device state ---
    // The status line "INFO:stat" is answered with; with countsUptime, its work time is the one of
    // this moment.
    void setStatusLine(const QString& line);
    QString statusLine() const;
    // Setting id -> value, in the device's order; a replaced id keeps its place.
    void setSettings(const QList<QPair<QString, QString>>& settings);
    QList<QPair<QString, QString>> settings() const;
    void setSetting(const QString& id, const QString& value);
    QString setting(const QString& id) const;  // "" when absent
    // Each sensor is its 15 fields joined by ":" (the text after "SENS:" of a sensor line).
    // Setting the sensors resets their current values to "0".
    void setSensors(const QStringList& sensors);
    QStringList sensors() const;
    // The current value of each sensor, as "SENS:data" reports it.
    void setSensorValue(int index, const QString& value);
    QStringList sensorValues() const;
    // The number of "SETT:save" and "SENS:save" lines handled by the built-in device.
    int settingsSaves() const;
    int sensorSaves() const;

signals:
    // Emitted for each received line, after it is recorded and before it is answered.
    void lineReceived(const QString& line);

private:
    struct Script {
        Match match;
        Respond respond;
        int times = -1;
    };
    struct Outgoing {
        QByteArray bytes;
        int delayMs = 0;
    };

    void _readMaster();
    void _handleLine(const QString& line);
    QStringList _builtIn(const QString& line);
    void _queue(QByteArray bytes, int delayMs);
    void _pump();
    void _writeOut();
    void _closeFds();
    void _hangUpWhenRead(int quietChecks);
    void _restart();
    bool _linkInOwnFolder(const char* target);

    int masterFd = -1;
    int slaveFd = -1;  // kept open so the master never sees a hang-up between the port's opens
    QString path;
    QString linkPath;  // the link the application opens; removed when the tracker's end closes
    QString error;
    QElapsedTimer clock;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    QTimer* delayTimer = nullptr;

    QByteArray inBuffer;
    QList<ReceivedLine> lines;
    std::deque<Outgoing> outQueue;
    QByteArray outBuffer;  // due now, waiting for the master to take it

    QList<Script> scripts;
    Match hangUpMatch;
    HangUp hangUpWhen = HangUp::OnReceipt;
    bool silent = false;
    bool silentSettingsSave = false;
    int replyDelayMs = 0;
    int chunkBytes = 0;
    int chunkDelayMs = 0;

    bool locked = false;
    bool uptimeCounting = false;
    qint64 uptimeAtStart = 0;  // seconds the work time held when uptimeClock started
    QElapsedTimer uptimeClock;
    QString unlockPassword;
    QString passwordSetting;
    QString status;
    QList<QPair<QString, QString>> settingsList;
    QList<QPair<QString, QString>> pendingSettings;
    QStringList sensorList;
    QStringList sensorValueList;
    QStringList pendingSensors;
    int settingsSaveCount = 0;
    int sensorSaveCount = 0;
};

}  // namespace morvel::testbed

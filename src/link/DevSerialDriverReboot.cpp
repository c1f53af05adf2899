// Reboot, unlock and firmware update of a tracker on a COM port.
#include "BuildSettings.h"
#include "Pause.h"
#include "DevSerialDriver.h"
#include "model/Log.h"
#include "SerialWorker.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QTimer>

#include <chrono>

namespace morvel {

namespace {

const QString kUartClose = QStringLiteral("UART:CLOSE");
const QString kUartOpenError = QStringLiteral("UART:OPEN:ERROR");

bool unlocked(const QStringList& reply) {
    if (reply.isEmpty()) return false;
    for (const QString& l : reply)
        if (l.contains(kUartOpenError) || l.contains(kUartClose)) return false;
    return true;
}

// Runs the worker request to its end, swallowing its error, and says when it is done.
QCoro::Task<> runToEnd(SerialWorker& worker, Command command, QString port, Completer<bool> done) {
    try {
        QStringList none;
        co_await worker.send(command, port, std::move(none));
    } catch (const std::exception&) {
        // An error counts as done.
    }
    done.complete(true);
}

}  // namespace

QStringList DevSerialDriverImpl::_parseVersions(const QString& line) {
    const QStringList fields = line.split(u':');
    if (fields.size() <= 6) return {};
    return {fields.at(5), fields.at(6)};
}

QCoro::Task<bool> DevSerialDriverImpl::rebootDevice(QString imei) {
    using namespace std::chrono;
    std::optional<QString> known = rebootHooks.portPassword ? rebootHooks.portPassword(imei) : std::nullopt;
    const QString password = known ? *known : QString::fromLatin1(build::kDefaultUnlockPassword);

    auto guard = co_await _lock.acquire();
    if (rebootHooks.overlayText) rebootHooks.overlayText(QStringLiteral("waitingForReboot"));
    const auto it = _portByImei.constFind(imei);
    if (it == _portByImei.constEnd()) co_return false;
    const QString port = it.value();

    bool success = false;
    try {
        // The restart exchange goes on in the worker to its own end; it is waited for 2 s at most.
        Completer<bool> done(this);
        runToEnd(worker, Command::REBOOT, port, done);
        QTimer::singleShot(rebootTiming.restartWaitMs, this, [done]() mutable { done.complete(false); });
        co_await done;
        co_await pause(rebootTiming.bootWaitMs);

        if (rebootHooks.overlayText) rebootHooks.overlayText(QStringLiteral("passwordVerificationTitle"));
        for (int i = 0; i < rebootTiming.tries && !success; ++i) {
            const QStringList unlockLine{line::uartUnlockLine(password)};
            const QStringList reply = (co_await worker.send(Command::PASS, port, unlockLine)).lines;
            if (unlocked(reply)) {
                success = true;
                break;
            }
            co_await pause(rebootTiming.retryPauseMs);
        }
    } catch (const std::exception& e) {
        comLog(QStringLiteral("[rebootDevice] ERROR: ") + QString::fromUtf8(e.what()));
    }
    co_return success;
}

QCoro::Task<QString> DevSerialDriverImpl::setPassword(QString password, QString portName) {
    auto guard = co_await _lock.acquire();
    const QStringList unlockLine{line::uartUnlockLine(password)};
    const QStringList reply = (co_await worker.send(Command::PASS, portName, unlockLine)).lines;
    co_return reply.isEmpty() ? QString() : reply.first();
}

QCoro::Task<bool> DevSerialDriverImpl::waitReboot(QString imei) {
    const QStringList lines = co_await _locked(Command::WAIT, imei);
    co_return !lines.isEmpty();
}

QCoro::Task<QStringList> DevSerialDriverImpl::FOTAmcu(QString imei) {
    co_return co_await _locked(Command::FOTAmcu, imei);
}

QCoro::Task<QStringList> DevSerialDriverImpl::FOTAcpu(QString imei) {
    co_return co_await _locked(Command::FOTAcpu, imei);
}

QCoro::Task<QString> DevSerialDriverImpl::safeFOTA(QString imei, QString firmwareVersion, QString mcuVersion,
                                                   QString password) {
    static const QString kOk = QStringLiteral("UPDATE OK");
    static const QString kError = QStringLiteral("UPDATE ERROR");
    static const QString kConnect = QStringLiteral("CONNECT ERROR");

    // Without both wanted versions there is nothing to aim the update at: nothing is sent, so a
    // device is never told to update towards an empty or unknown version.
    if (firmwareVersion.trimmed().isEmpty() || mcuVersion.trimmed().isEmpty()) co_return kError;

    QStringList versions = _parseVersions(co_await getStatus(imei));
    if (versions.isEmpty()) co_return kConnect;

    if (mcuVersion != versions.at(1)) {
        qDebug().noquote() << listText(co_await FOTAmcu(imei));
        if (!co_await waitReboot(imei)) co_return kError;
        const QString port = _portByImei.value(imei);
        qDebug().noquote() << co_await setPassword(password, port);
        versions = _parseVersions(co_await getStatus(imei));
        if (versions.isEmpty()) co_return kConnect;
        // The microcontroller did not take the new firmware: that is a failed update.
        if (mcuVersion != versions.at(1)) co_return kError;
    }

    if (firmwareVersion != versions.at(0)) {
        qDebug().noquote() << listText(co_await FOTAcpu(imei));
        if (!co_await waitReboot(imei)) co_return kError;
        const QString port = _portByImei.value(imei);
        qDebug().noquote() << co_await setPassword(password, port);
    }
    co_return kOk;
}

}  // namespace morvel

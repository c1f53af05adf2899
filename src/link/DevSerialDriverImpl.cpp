/*
 * Maps device IMEIs to serial ports and runs device commands through a shared SerialWorker, with
 * one lock letting a single exchange run at a time. getDevList scans the ports, records the
 * refused ones and rebuilds the IMEI-to-port map from the first reply line of each port. Every
 * later read or write looks up its port by IMEI while holding the lock, and gives an empty or
 * absent result when the IMEI has no port. The writes hold the lock through their sends and
 * pauses, then release it before reading the stored data back, so the read-back waits its own
 * turn. registerScannedPort and requestSet work by port name instead of by IMEI.
 */
#include "DevSerialDriver.h"

#include "model/Log.h"
#include "Pause.h"
#include "SerialWorker.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QTimer>

namespace morvel {

SerialWorker& DevSerialDriverImpl::defaultWorker() { return SerialWorker::instance(); }

DevSerialDriverImpl::DevSerialDriverImpl(SerialWorker& w, QObject* parent) : QObject(parent), worker(w), _lock(this) {}

// Takes the third colon-separated field: for "A:B:123:x" it gives "123". A line with fewer than
// three fields gives an empty QString.
QString DevSerialDriverImpl::_getImei(const QString& line) {
    const QStringList fields = line.split(u':');
    return fields.size() > 2 ? fields.at(2) : QString();
}

QCoro::Task<QStringList> DevSerialDriverImpl::getDevList() {
    // When no excludedPorts callback is set, no port is excluded from the scan.
    const QStringList excluded = excludedPorts ? excludedPorts() : QStringList{};
    // Operations already waiting for the lock find their IMEIs unmapped.
    _portByImei.clear();
    auto guard = co_await _lock.acquire();
    const QList<ComDev> devs = co_await worker.scanPorts(excluded);
    QStringList result;
    // Refused ports are rebuilt on every scan, so the list only ever describes the latest one.
    _refusedPorts.clear();
    for (const ComDev& dev : devs) {
        if (dev.refusal != PortRefusal::none) _refusedPorts << RefusedPort{dev.portName, dev.refusal, dev.group};
        // A port that answered nothing adds no result line and no IMEI mapping, even when it was
        // refused.
        if (dev.messages.isEmpty()) continue;
        const QString first = dev.messages.first();
        result << first;
        const QString imei = _getImei(first);
        if (!_portByImei.contains(imei)) _portByImei.insert(imei, dev.portName);  // the first port wins
    }
    co_return result;
}

// Holds the lock across the whole worker exchange, so two commands never share a port at once.
// Gives nullopt, with nothing sent, when the IMEI is not in the map.
QCoro::Task<std::optional<ExchangeReply>> DevSerialDriverImpl::_send(Command command, QString imei, QStringList data) {
    auto guard = co_await _lock.acquire();
    const auto it = _portByImei.constFind(imei);
    if (it == _portByImei.constEnd()) co_return std::nullopt;
    const QString port = it.value();
    co_return co_await worker.send(command, port, std::move(data));
}

// Turns an unmapped IMEI and an empty reply into the same empty list. It does not check whether
// the reply ended, unlike readSensorTable.
QCoro::Task<QStringList> DevSerialDriverImpl::_locked(Command command, QString imei) {
    QStringList none;
    const std::optional<ExchangeReply> reply = co_await _send(command, std::move(imei), std::move(none));
    co_return reply ? reply->lines : QStringList{};
}

QCoro::Task<QString> DevSerialDriverImpl::getStatus(QString imei) {
    // The port is looked up in its turn, like every other read: a status read issued while a
    // discovery runs reads from the port that discovery finds.
    const QStringList lines = co_await _locked(Command::INFO, imei);
    co_return lines.isEmpty() ? QString() : lines.first();
}

QCoro::Task<QStringList> DevSerialDriverImpl::getSettings(QString imei) {
    co_return co_await _locked(Command::SettREAD, imei);
}

QCoro::Task<QStringList> DevSerialDriverImpl::getSensorsValue(QString imei) {
    co_return co_await _locked(Command::SensDATA, imei);
}

QCoro::Task<QStringList> DevSerialDriverImpl::getCanRaw(QString imei) {
    const QStringList lines = co_await _locked(Command::SCANmod2, imei);
    qDebug().noquote() << QStringLiteral("result: ") + listText(lines);
    co_return lines;
}

QCoro::Task<QStringList> DevSerialDriverImpl::getCan2Raw(QString imei) {
    co_return co_await _locked(Command::SCANmod8, imei);
}

QCoro::Task<QStringList> DevSerialDriverImpl::getCanLogRaw(QString imei) {
    co_return co_await _locked(Command::SCANmod3, imei);
}

QCoro::Task<QStringList> DevSerialDriverImpl::getBleRaw(QString imei) {
    co_return co_await _locked(Command::SCANBLE, imei);
}

// Collapses an absent table (no port, or a reply that did not end) into an empty list, so callers
// cannot tell it from an empty table.
QCoro::Task<QStringList> DevSerialDriver::getSensors(QString imei) {
    const std::optional<QStringList> lines = co_await readSensorTable(std::move(imei));
    co_return lines.value_or(QStringList());
}

QCoro::Task<QStringList> DevSerialDriver::setSensors(QString imei, QStringList lines) {
    const SensorTableWrite report = co_await writeSensorTable(std::move(imei), std::move(lines));
    co_return report.readBack.value_or(QStringList());
}

QCoro::Task<QStringList> DevSerialDriver::setSettings(QString imei, QStringList lines) {
    const SettingsWrite report = co_await writeSettings(std::move(imei), std::move(lines));
    co_return report.readBack.value_or(QStringList());
}

namespace {

// A write counts when the device confirmed it; the COM log says why one did not.
bool confirmedWrite(const ExchangeReply& reply, Command command, const QString& port) {
    if (reply.confirmed()) return true;
    comLog(QStringLiteral("[write] PORT: %1 | COMMAND: %2 | %3")
               .arg(port, commandName(command),
                    reply.ended ? QStringLiteral("the device reported an error") : QStringLiteral("not confirmed")));
    return false;
}

}  // namespace

// A reply that did not reach its end counts as no table at all, even if some lines arrived.
QCoro::Task<std::optional<QStringList>> DevSerialDriverImpl::readSensorTable(QString imei) {
    QStringList none;
    const std::optional<ExchangeReply> reply = co_await _send(Command::SensREAD, std::move(imei), std::move(none));
    if (!reply || !reply->ended) co_return std::nullopt;
    co_return reply->lines;
}

// The guard lives only inside the inner block, so the lock is free again before readSensorTable
// takes it through _send.
QCoro::Task<SensorTableWrite> DevSerialDriverImpl::writeSensorTable(QString imei, QStringList lines) {
    SensorTableWrite report;
    {
        auto guard = co_await _lock.acquire();
        const auto it = _portByImei.constFind(imei);
        if (it != _portByImei.constEnd()) {
            const QString port = it.value();
            QStringList none;
            // The delete goes first, and the pause after each write gives the device time before
            // the next command.
            const ExchangeReply deletion = co_await worker.send(Command::SensDELL, port, std::move(none));
            report.deleteSent = deletion.sent;
            report.deleted = confirmedWrite(deletion, Command::SensDELL, port);
            co_await pause(writePauseMs);
            // On a table whose delete was not confirmed, the new sensors could land beside the old.
            if (report.deleted) {
                const ExchangeReply save = co_await worker.send(Command::SensSAVE, port, lines);
                report.saveSent = save.sent;
                report.saved = confirmedWrite(save, Command::SensSAVE, port);
                co_await pause(writePauseMs);
            }
        }
    }
    // The read-back runs even when the IMEI was unmapped or a write failed, so the report shows
    // what the device holds now.
    report.readBack = co_await readSensorTable(imei);
    co_return report;
}

// Same pattern as writeSensorTable, but with a single save and no delete. readBack stays empty
// unless the read reply ended.
QCoro::Task<SettingsWrite> DevSerialDriverImpl::writeSettings(QString imei, QStringList lines) {
    SettingsWrite report;
    {
        auto guard = co_await _lock.acquire();
        const auto it = _portByImei.constFind(imei);
        if (it != _portByImei.constEnd()) {
            const QString port = it.value();
            const ExchangeReply save = co_await worker.send(Command::SettSAVE, port, lines);
            report.saved = confirmedWrite(save, Command::SettSAVE, port);
            co_await pause(writePauseMs);
        }
    }
    QStringList none;
    const std::optional<ExchangeReply> read = co_await _send(Command::SettREAD, imei, std::move(none));
    if (read && read->ended) report.readBack = read->lines;
    co_return report;
}

// Unlike getDevList, this overwrites an existing mapping for the IMEI. Empty lines return nullopt
// before the lock is taken.
QCoro::Task<std::optional<QString>> DevSerialDriverImpl::registerScannedPort(QString portName, QStringList lines) {
    if (lines.isEmpty()) co_return std::nullopt;
    auto guard = co_await _lock.acquire();
    const QString first = lines.first();
    _portByImei.insert(_getImei(first), portName);
    co_return first;
}

// Sends straight to the named port, without the IMEI map, and returns the reply lines whether or
// not the device confirmed them.
QCoro::Task<QStringList> DevSerialDriverImpl::requestSet(Command command, QString portName, QStringList data) {
    auto guard = co_await _lock.acquire();
    co_return (co_await worker.send(command, portName, data)).lines;
}

}  // namespace morvel

#pragma once
// The device writes under way: an upload, a firmware update, a restart, a store of the device's
// data on the server. A flow marks its write from the moment it starts writing until its outcome
// has been told, so that quitting the application never cuts a write short without asking first
// (QuitGuard).

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace morvel {

class DeviceWrites : public QObject {
    Q_OBJECT
public:
    // The one registry of the process.
    static DeviceWrites& instance();

    // One write under way, for as long as the mark lives.
    class Mark {
    public:
        // `name` gives the write's name in the current language; `device` is the device's IMEI.
        Mark(std::function<QString()> name, QString device);
        ~Mark();
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

    private:
        quint64 id;
    };

    bool busy() const { return !writes.isEmpty(); }
    // The earliest write still under way: its name and device; empty when none runs.
    QString currentName() const;
    QString currentDevice() const;

signals:
    // The last write under way has ended.
    void allEnded();

private:
    struct Write {
        quint64 id;
        std::function<QString()> name;
        QString device;
    };
    QList<Write> writes;
    quint64 nextId = 1;
};

}  // namespace morvel

/*
 * Widget-free helpers for the Tools page. They build the folder lists for the drop-down and for
 * moving account devices, split a device version into the partition-map lookup, decide whether a
 * save counts as success, and apply a length rule to edits. Each result depends only on its
 * arguments.
 */
#include "ToolsRules.h"

#include <QSet>

namespace morvel {

QStringList folderChoices(const QStringList& folders, const QString& deviceFolder, const QString& reservedEntry) {
    QStringList out;
    QSet<QString> seen;
    QStringList all = folders;
    // The device's own folder joins the list before filtering, so it is dropped if empty or
    // reserved and appears only once if the set already holds it.
    all << deviceFolder;
    for (const QString& f : all) {
        if (f.isEmpty() || f == reservedEntry || seen.contains(f)) continue;
        seen.insert(f);
        out << f;
    }
    out.sort();
    return out;
}

QStringList accountFolders(const QStringList& folders, const QList<TrackerDataPtr>& devices) {
    QSet<QString> serial, account;
    for (const TrackerDataPtr& d : devices) (d->isServer() ? account : serial).insert(d->folder.trimmed());
    QStringList out;
    // Device folders are trimmed before they are collected, but the listed names are compared as
    // given. A folder holding both a serial and an account device stays offered.
    for (const QString& f : folders)
        if (!serial.contains(f) || account.contains(f)) out << f;
    return out;
}

PartitionLookup partitionLookup(const QString& deviceVersion, const QString& mcuVersion) {
    const QStringList parts = deviceVersion.split(QLatin1Char('/'));
    const auto noBlanks = [](QString s) { return s.remove(QLatin1Char(' ')); };
    return {noBlanks(parts.value(0)), noBlanks(parts.value(1)), mcuVersion};
}

bool offersTachograph(const std::optional<Config>& config, const PartitionLookup& v) {
    if (!config) return false;
    return config->getPartition(v.hardware, v.firmware, v.mcu).has(QStringLiteral("tacho"));
}

bool saveSucceeded(bool folderStored, bool tokenStored, bool tokenUnchanged) {
    return folderStored && (tokenStored || tokenUnchanged);
}

QString limitEdit(const QString& previous, const QString& edited, int limit) {
    if (edited.size() <= limit) return edited;
    if (previous.size() <= limit) return edited.left(limit);
    // Both texts are over the limit here. With a limit of 10 and a 12-character previous text, an
    // 11-character edit is taken, but a 13-character edit leaves the previous text in place.
    return edited.size() <= previous.size() ? edited : previous;
}

}  // namespace morvel

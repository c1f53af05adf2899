#pragma once
// The scanned-sensor table's rows as an item model over the decoded result in use
// (Data::scanResult): BLE entries under a header row per MAC address, other types one row per
// entry, filtered by the toolbar's search. The model never copies the result; reload() reads it
// again, and groups its entries anew only when it is another result.

#include "ScanRules.h"

#include <QAbstractTableModel>

#include <optional>

namespace morvel {

class ScannedSensorsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `result` must outlive the model.
    explicit ScannedSensorsModel(const std::optional<QList<LibUnitEntity>>* result, QObject* parent = nullptr);

    void setView(const QString& type, const QString& search, const QString& language);
    void reload();

    const QList<ScannedRow>& shownRows() const { return _rows; }
    // The entry a row shows; null for a header row or a row out of range.
    const LibUnitEntity* entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const std::optional<QList<LibUnitEntity>>* _result;
    QString _type;
    QString _search;
    QString _language = QStringLiteral("en");
    QList<ScannedRow> _rows;
    // The groups of the result, made again only when another result is in use or the type
    // changes; the result they were made for is held (shared, not copied) to tell.
    ScannedGroups _groups;
    std::optional<QList<LibUnitEntity>> _groupedResult;
    QString _groupedType;
    // The search the rows shown were cut from the groups for; none when they were not.
    std::optional<QString> _cutFor;
};

}  // namespace morvel

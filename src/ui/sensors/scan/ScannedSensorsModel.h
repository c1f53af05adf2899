#pragma once
// The scanned-sensor table's rows as an item model over the decoded result in use
// (Data::scanResult): BLE entries under a header row per MAC address, other types one row per
// entry, filtered by the toolbar's search. The model never copies the result; reload() reads it
// again.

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
};

}  // namespace morvel

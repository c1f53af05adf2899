#include "ScannedSensorsModel.h"

#include "kit/AppLocalizations.h"

#include <QFont>

namespace morvel {

ScannedSensorsModel::ScannedSensorsModel(const std::optional<QList<LibUnitEntity>>* result, QObject* parent)
    : QAbstractTableModel(parent), _result(result) {}

void ScannedSensorsModel::setView(const QString& type, const QString& search, const QString& language) {
    _type = type;
    _search = search;
    _language = language;
    reload();
}

void ScannedSensorsModel::reload() {
    beginResetModel();
    _rows = *_result ? scannedRows(**_result, _type, _search) : QList<ScannedRow>{};
    endResetModel();
}

const LibUnitEntity* ScannedSensorsModel::entryAt(int row) const {
    if (row < 0 || row >= _rows.size() || _rows[row].header || !*_result) return nullptr;
    const int entry = _rows[row].entry;
    if (entry < 0 || entry >= (*_result)->size()) return nullptr;
    return &(**_result)[entry];
}

int ScannedSensorsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int ScannedSensorsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kScannedColumns; }

QVariant ScannedSensorsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ScannedRow& row = _rows[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (row.header) return index.column() == int(ScannedColumn::sensor) ? row.mac : QString();
        const LibUnitEntity* e = entryAt(index.row());
        return e ? scannedCellText(*e, ScannedColumn(index.column()), _language) : QString();
    }
    if (role == Qt::FontRole && row.header) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

Qt::ItemFlags ScannedSensorsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant ScannedSensorsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kScannedColumns)
        return {};
    return scannedColumnTitles(AppLocalizations::forLanguage(_language)).value(section);
}

}  // namespace morvel

/*
 * Turns the decoded scan result, read through a pointer to an optional list, into table rows.
 * setView stores the scan type, search text and language, then calls reload. reload groups the
 * entries again only when the result or the type differs from the last grouping, cuts rows for the
 * search, and then either signals new values on unchanged rows or resets the model. data serves
 * the add column's button label through CellButtonsDelegate::ButtonsRole, cell texts through
 * scannedCellText, and a bold font for header rows. entryAt maps a row that is not a header back
 * to its entry in the result.
 */
#include "ScannedSensorsModel.h"

#include "kit/AppLocalizations.h"
#include "kit/CellButtons.h"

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
    QList<ScannedRow> rows;
    bool same = false;
    if (*_result) {
        // isSharedWith tells whether the result in use still shares its data with the copy held
        // from the last grouping. A reassigned result, or another type, makes new groups and drops
        // the cut search, so the rows are cut again below.
        if (!_groupedResult || !_groupedResult->isSharedWith(**_result) || _groupedType != _type) {
            _groups = ScannedGroups(**_result, _type);
            _groupedResult = **_result;
            _groupedType = _type;
            _cutFor.reset();
        }
        // The rows of these groups for this search are those shown.
        same = _cutFor == _search;
        if (!same) rows = _groups.rows(_search);
        _cutFor = _search;
    } else {
        _groupedResult.reset();
        _cutFor.reset();
    }
    // Equal rows avoid a model reset, which would clear the view's state. Only dataChanged and
    // headerDataChanged are sent, so cell texts and column titles still follow a new language.
    if (same || rows == _rows) {
        // The same rows: their entries may hold other values, and the language may be another.
        if (!_rows.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kScannedColumns - 1));
        emit headerDataChanged(Qt::Horizontal, 0, kScannedColumns - 1);
        return;
    }
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

const LibUnitEntity* ScannedSensorsModel::entryAt(int row) const {
    if (row < 0 || row >= _rows.size() || _rows[row].header || !*_result) return nullptr;
    const int entry = _rows[row].entry;
    // The stored index is checked against the result's current size, because the result can be
    // replaced between reloads.
    if (entry < 0 || entry >= (*_result)->size()) return nullptr;
    return &(**_result)[entry];
}

int ScannedSensorsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int ScannedSensorsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kScannedColumns; }

QVariant ScannedSensorsModel::data(const QModelIndex& index, int role) const {
    // Only valid top-level indexes are served; any other index gets an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ScannedRow& row = _rows[index.row()];
    if (index.column() == int(ScannedColumn::add)) {
        // An entry's add button, painted by the view.
        if (row.header) return {};
        const QString name = AppLocalizations::forLanguage(_language).addSensorLabel();
        if (role == CellButtonsDelegate::ButtonsRole) return QStringList{name};
        if (role == Qt::AccessibleTextRole || role == Qt::AccessibleDescriptionRole) return name;
        if (role == Qt::DisplayRole) return QString();
        return {};
    }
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

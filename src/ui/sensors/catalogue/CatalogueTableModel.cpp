/*
 * Presents the page's list of catalogue rows to a Qt view without copying them. Reads go straight
 * through the pointer. A tick request goes to the page's callback, and reload() then tells the
 * view to read the rows again. _shownRows is the row count the view last saw: reload() resets the
 * model when the list's length differs from it, and otherwise only signals that every cell and the
 * header changed. The header's check state sums up all rows, and the language picks both cell
 * texts and column titles.
 */
#include "CatalogueTableModel.h"

#include "kit/AppLocalizations.h"

namespace morvel {

// _shownRows starts at the list's current length, so rows must be non-null here; after this it
// changes only inside reload().
CatalogueTableModel::CatalogueTableModel(const QList<ProxieSensor>* rows, QString language,
                                         std::function<void(int, bool)> onSelectChanged, QObject* parent)
    : QAbstractTableModel(parent), _rows(rows), _language(std::move(language)),
      _onSelectChanged(std::move(onSelectChanged)), _shownRows(int(rows->size())) {}

// Reports the count the view was last given, not the live list length, so a list that grew or
// shrank is seen only after reload() resets the model.
int CatalogueTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _shownRows; }

int CatalogueTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kCatalogueColumns;
}

QVariant CatalogueTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    // Covers a list that shrank since the view last read _shownRows: such a row gives an empty
    // value instead of reading past the end.
    if (index.row() >= _rows->size()) return {};
    const ProxieSensor& row = _rows->at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Display and accessible text are the same string, built on each call from the entry, the
        // column and the current language.
        return catalogueCellText(row.sensor, CatalogueColumn(index.column()), _language,
                                 AppLocalizations::forLanguage(_language));
    case Qt::CheckStateRole:
        // Only the ipsName column has a check box, and its state mirrors the row's isChecked flag.
        if (index.column() == int(CatalogueColumn::ipsName)) return row.isChecked ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool CatalogueTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    if (index.column() != int(CatalogueColumn::ipsName) || index.row() >= _rows->size()) return false;
    // Any value other than Qt::Checked, Qt::PartiallyChecked included, counts as an untick.
    const bool tick = value.toInt() == Qt::Checked;
    // The model never sets the tick itself; the callback is asked to, and reload() then lets the
    // view read the result. Without a callback the row stays as it was, but true is still
    // returned.
    if (_onSelectChanged) _onSelectChanged(index.row(), tick);
    reload();
    return true;
}

Qt::ItemFlags CatalogueTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // The view flips a tick on a click anywhere in the row (the check box included), so the
    // delegate must not flip it a second time.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant CatalogueTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal sections in range get a title or a tick; vertical headers get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= kCatalogueColumns) return {};
    if (role == Qt::DisplayRole) return catalogueColumnTitles(AppLocalizations::forLanguage(_language)).value(section);
    if (role == Qt::CheckStateRole && section == int(CatalogueColumn::ipsName)) {
        // The header box mirrors all rows: none, some or all ticked map to unchecked, partially
        // checked and checked.
        switch (headerTick(*_rows)) {
        case HeaderTick::none:
            return Qt::Unchecked;
        case HeaderTick::some:
            return Qt::PartiallyChecked;
        case HeaderTick::all:
            return Qt::Checked;
        }
    }
    return {};
}

void CatalogueTableModel::toggle(int row) {
    // Out-of-range rows are ignored. Otherwise the opposite of the row's tick goes through
    // setData, so it reaches the same callback as any other tick.
    if (row < 0 || row >= _rows->size()) return;
    setData(index(row, int(CatalogueColumn::ipsName)), _rows->at(row).isChecked ? Qt::Unchecked : Qt::Checked,
            Qt::CheckStateRole);
}

void CatalogueTableModel::reload() {
    // A change of length needs a full reset because the view is not told which rows came or went.
    // The view also clears its delegate's layout cache on this reset.
    if (_rows->size() != _shownRows) {
        beginResetModel();
        _shownRows = int(_rows->size());
        endResetModel();
        return;
    }
    // With an unchanged length every cell is reported changed. An empty list skips dataChanged
    // because index(-1, …) would be invalid. The header is always signalled so its box follows the
    // ticks.
    if (_shownRows > 0) emit dataChanged(index(0, 0), index(_shownRows - 1, kCatalogueColumns - 1));
    emit headerDataChanged(Qt::Horizontal, 0, kCatalogueColumns - 1);
}

void CatalogueTableModel::setLanguage(const QString& language) {
    // The same language does nothing; a new one goes through reload() so cell texts and titles are
    // read again.
    if (language == _language) return;
    _language = language;
    reload();
}

}  // namespace morvel

/*
 * Gives screen readers a table view of SensorListTable. A factory hands Qt a table interface for
 * that widget, and the table interface makes one cell interface per model cell on demand. Cells
 * are registered with Qt's accessibility registry and cached under the flat index row * columns +
 * column. A model change deletes them all, so the next query builds fresh ones. Each cell reads
 * its name, description and check state from the model's roles. Its actions tick the row through
 * the list model or emit the table's edit and delete signals.
 */
#include "SensorListAccessible.h"

#include "SensorsMainListView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>

namespace morvel {

namespace {

// One cell of the list. The table's interface makes it and keeps it until the rows change.
class SensorCellAccessible : public QAccessibleInterface,
                             public QAccessibleTableCellInterface,
                             public QAccessibleActionInterface {
public:
    // The persistent index follows its item while rows around it are inserted or removed; when its
    // own row goes, isValid turns false.
    SensorCellAccessible(SensorListTable* table, int row, int column)
        : _table(table), _index(table->model()->index(row, column)) {}

    // The table is a guarded pointer that becomes null once the widget is destroyed, so a stale
    // cell reports itself invalid.
    bool isValid() const override { return _table && _index.isValid(); }
    // A cell has no QObject of its own; Qt reaches it only through the table's interface.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _table && _table->window() ? _table->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return _table ? QAccessible::queryAccessibleInterface(_table.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // The role follows the column: the tick column is a check box, edit and delete are buttons,
    // and every other column is a plain cell.
    QAccessible::Role role() const override {
        switch (_index.column()) {
        case colCheck:
            return QAccessible::CheckBox;
        case colEdit:
        case colDelete:
            return QAccessible::Button;
        default:
            return QAccessible::Cell;
        }
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        switch (kind) {
        case QAccessible::Name: {
            // The model's accessible text, such as a row-named label, wins; ordinary cells without
            // one fall back to their display text.
            const QString own = _index.data(Qt::AccessibleTextRole).toString();
            return own.isEmpty() ? _index.data(Qt::DisplayRole).toString() : own;
        }
        case QAccessible::Description:
            return _index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect place = _table->visualRect(_index);
        // visualRect is in viewport coordinates, while readers expect screen coordinates, so the
        // top-left corner is mapped to global.
        return QRect(_table->viewport()->mapToGlobal(place.topLeft()), place.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // A row scrolled out of the view is not shown to a reader, as the toolkit's own cells.
        if (!_table->viewport()->rect().intersects(_table->visualRect(_index))) s.invisible = true;
        // A disabled cell is also unfocusable, and actionNames offers it nothing.
        const bool enabled = _index.flags() & Qt::ItemIsEnabled;
        if (!enabled) s.disabled = true;
        s.focusable = enabled;
        // The current cell is the focus only while the table holds it: under a dialog it is not.
        s.focused = _table->hasFocus() && _table->currentIndex() == _index;
        if (_index.column() == colCheck) {
            s.checkable = true;
            s.checked = _index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        return s;
    }

    // Only the cell and action interfaces are exposed; any other interface request gets null.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // As a cell of the table.
    bool isSelected() const override { return false; }
    // No header cells are reported, because the header is a separate row of labels outside this
    // table.
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return _index.column(); }
    int rowIndex() const override { return _index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // What a reader can do with it: tick or untick a row, press its edit or delete button.
    QStringList actionNames() const override {
        // A stale or disabled cell offers no action, so doAction on it does nothing.
        if (!isValid() || !(_index.flags() & Qt::ItemIsEnabled)) return {};
        switch (_index.column()) {
        case colCheck:
            return {toggleAction()};
        case colEdit:
        case colDelete:
            return {pressAction()};
        default:
            return {};
        }
    }
    void doAction(const QString& action) override {
        // Re-checking the offered names rejects unknown actions and actions on disabled or stale
        // cells.
        if (!actionNames().contains(action)) return;
        const int row = _index.row();
        switch (_index.column()) {
        case colCheck:
            // The new state is the opposite of the model's current one: an unchecked or partly
            // checked row becomes checked.
            _table->listModel()->tick(row, _index.data(Qt::CheckStateRole).toInt() != Qt::Checked, false);
            break;
        case colEdit:
            // Edit and delete only emit the table's signals; the listeners do the work.
            emit _table->editRequested(row);
            break;
        case colDelete:
            emit _table->deleteRequested(row);
            break;
        default:
            break;
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<SensorListTable> _table;
    QPersistentModelIndex _index;
};

// The list itself: a table of the model's rows and columns, nothing else (its header is a row of
// labels above it, read on its own).
class SensorListTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Made by the factory for a SensorListTable; the Table role makes readers treat it as a grid.
    explicit SensorListTableAccessible(SensorListTable* table) : QAccessibleWidget(table, QAccessible::Table) {}
    // The cells this interface registered are deleted with it, so none outlive the table
    // interface.
    ~SensorListTableAccessible() override { forgetCells(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Every model cell is a child: 5 rows of 6 columns give 30 children.
    int childCount() const override { return rowCount() * columnCount(); }
    // The child of a cell stands at row * columns + column, where the view's focus notices put it.
    QAccessibleInterface* child(int index) const override {
        // With 6 columns, index 14 is row 2, column 2; zero columns returns null before any
        // division.
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
        return cellAt(index / columns, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only cells whose parent is this interface are counted, and their flat index inverts
        // child().
        if (!child || child->parent() != this) return -1;
        const QAccessibleTableCellInterface* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        return cell ? cell->rowIndex() * columnCount() + cell->columnIndex() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The screen point is mapped into viewport coordinates, where indexAt works.
        const QPoint at = table()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = table()->indexAt(at);
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // Out-of-range coordinates give null, which also keeps a key from colliding with another
        // cell's.
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
        const int key = row * columnCount() + column;
        // A cached id is reused only while Qt still holds its interface; otherwise a new cell
        // takes the same key.
        if (const auto it = cells.constFind(key); it != cells.constEnd())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it)) return known;
        auto* cell = new SensorCellAccessible(table(), row, column);
        // Qt's registry owns the registered cell and deletes it through deleteAccessibleInterface;
        // only its id is cached here.
        cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    // Ticks are reported as check states, not selection, so every selection query is empty and
    // every selection change is refused.
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return table()->model()->columnCount(); }
    int rowCount() const override { return table()->model()->rowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Rows came, went or moved: the cells are made again as they are asked for.
    void modelChange(QAccessibleTableModelChangeEvent*) override { forgetCells(); }

private:
    // The constructor only accepts a SensorListTable, so this cast holds.
    SensorListTable* table() const { return static_cast<SensorListTable*>(widget()); }
    void forgetCells() {
        for (const QAccessible::Id id : std::as_const(cells))
            if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
        cells.clear();
    }

    // Mutable because the const cellAt fills it; the flat keys are only meaningful for the current
    // column count.
    mutable QHash<int, QAccessible::Id> cells;
};

QAccessibleInterface* sensorListInterface(const QString& className, QObject* object) {
    // The class name is compared first and qobject_cast then confirms the object; any other class
    // gets null, leaving Qt to its own interfaces.
    if (className == QLatin1String(SensorListTable::staticMetaObject.className()))
        if (auto* table = qobject_cast<SensorListTable*>(object)) return new SensorListTableAccessible(table);
    return nullptr;
}

}  // namespace

void installSensorListAccessibility() {
    // A function-local static is initialised once, so the factory is installed only on the first
    // call.
    static const bool installed = (QAccessible::installFactory(&sensorListInterface), true);
    (void)installed;
}

}  // namespace morvel

#pragma once
// The device sensor list: one row per sensor of the selected device with its catalogue name,
// mode and value, a tri-state header, ticks (singly or as a Shift range) with a batch delete
// after a confirmation, a delete and an edit button per row, and a toolbar with the search field,
// the update and the add buttons. A device without sensors shows the empty state with an
// animated arrow pointing down at the toolbar.

#include "SensorRows.h"
#include "SensorSelection.h"
#include "kit/Screen.h"
#include "kit/ScreenFlow.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QTimer;
class QVariantAnimation;

namespace morvel {

class Data;
class IconButtonBackground;
class TextController;
class TextInputSettings;

// The list's columns: check box, "#", IPS name, sensor, mode, value, edit, delete.
enum SensorListColumn { colCheck, colPosition, colIps, colSensor, colMode, colValue, colEdit, colDelete, colCount };
// The widths of the columns in a list of the given width: 44, 46 and 100, then three, one and one
// shares of what remains for sensor, mode and value, and 86 for the two action buttons. A mode
// column whose share is narrower than `modeNeeded` (the widest mode label with its padding) takes
// the difference from the sensor column, as long as the sensor column stays the wider of the two.
std::array<int, colCount> sensorListColumnWidths(int width, int modeNeeded = 0);
// The lines a cell's text takes in the font, word-wrapped to the width, when they are at most
// `maxLines` and each fits the width; none otherwise (the cell then shows the text on one line,
// cut with an ellipsis).
QStringList wrappedCellLines(const QString& text, const QFont& font, int width, int maxLines);

// The rows of the list as an item model over the sensor records, with the ticks.
class SensorListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int SensorRole = Qt::UserRole + 1;  // the record (TrackerSensors*) as a pointer
    static constexpr int DuplicateRole = Qt::UserRole + 2;
    static constexpr int KnownRole = Qt::UserRole + 3;

    explicit SensorListModel(QObject* parent = nullptr);

    // Takes new rows; ticks whose record is no longer among them are dropped.
    void setRows(QList<DeviceSensorRow> rows);
    const QList<DeviceSensorRow>& rows() const { return _rows; }
    QList<TrackerSensorsPtr> records() const;
    SensorSelection& selection() { return _selection; }
    const SensorSelection& selection() const { return _selection; }
    // A row's check box was set (Shift held or not).
    void tick(int row, bool ticked, bool shift);
    void tapHeader();
    void clearSelection();
    // The tooltips of the row buttons, and the line that tells why a repeated IPS name is drawn
    // in the error colour (its tooltip and its description for screen readers).
    void setTexts(const QString& editTip, const QString& deleteTip, const QString& repeatedTip);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void selectionChanged();

private:
    void ticksChanged();

    QList<DeviceSensorRow> _rows;
    SensorSelection _selection;
    QString _editTip;
    QString _deleteTip;
    QString _repeatedTip;
};

// The table of the list: rows at least 38 high, their background following the tick, the place
// and the pointer over 100 ms, check boxes answering Shift at the click.
class SensorListTable : public QTableView {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 100;
    static constexpr int kRowHeight = 38;
    explicit SensorListTable(SensorListModel* model, QWidget* parent = nullptr);
    SensorListModel* listModel() const { return _model; }
    // The background a row is drawn with now, and the one it is going to.
    QColor rowBackground(int row) const;
    QColor targetBackground(int row) const;
    int hoveredRow() const { return _hovered; }
    void updateBackgrounds();
    // Follows a change of the theme's fonts and colours.
    void restyle();

signals:
    void editRequested(int row);
    void deleteRequested(int row);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Fade {
        QColor from;
        QColor to;
        qint64 start = 0;
    };
    void setHovered(int row);
    void step();

    SensorListModel* _model;
    QStyledItemDelegate* _delegate;
    int _hovered = -1;
    QHash<const TrackerSensors*, Fade> _fades;
    QHash<const TrackerSensors*, QColor> _shown;  // the colour each row went to last
    QTimer* _fadeTimer;
};

// A downward arrow in the primary colour that slides up by a fifth of its height and back,
// 1200 ms each way with an ease-in-out curve, as long as it is shown.
class BouncingArrow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 42;
    static constexpr int kLegMs = 1200;
    explicit BouncingArrow(QWidget* parent = nullptr);
    // How far the arrow is lifted now (0 to 0.2 of its height).
    double lift() const { return _lift; }
    bool isRunning() const;
    QSize sizeHint() const override { return {kIconSize, int(kIconSize * 1.2)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* _animation;
    double _lift = 0;
};

class SensorsMainListView : public Screen {
    Q_OBJECT
public:
    struct Options {
        TextController* searchController = nullptr;    // the page's search text
        std::function<QList<DeviceSensorRow>()> rows;  // the rows that pass the search
        std::function<void(const QString&)> onSearchChanged;
        std::function<void()> onRefresh;
        std::function<void()> onAdd;
        std::function<void(const TrackerSensorsPtr&)> onEdit;
        std::function<void(const TrackerSensorsPtr&)> onDelete;
    };
    static constexpr int kHeaderHeight = 40;
    static constexpr int kArrowRight = 52;
    static constexpr int kArrowBottom = 5;

    SensorsMainListView(Data& data, Options options, QWidget* parent = nullptr);

    SensorListModel* model() const { return _model; }
    SensorListTable* table() const { return _table; }
    bool showsEmptyState() const;
    // The batch delete: the confirmation, then the removal of exactly the ticked sensors.
    QCoro::Task<> confirmAndBatchDelete();
    QCoro::Task<> batchDeleteSteps(ScreenFlow& flow);
    void performBatchDelete();

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColumns();
    void placeArrow();
    void selectionChanged();

    Data& _data;
    Options _options;
    SensorListModel* _model;
    QStackedWidget* _stack;
    QWidget* _listPage;
    QWidget* _header;
    QCheckBox* _headerCheck;
    std::array<QLabel*, 5> _headerLabels;
    SensorListTable* _table;
    QWidget* _emptyPage;
    QLabel* _emptyBadge;
    QLabel* _emptyTitle;
    QLabel* _emptyText;
    BouncingArrow* _arrow;
    QLabel* _searchIcon;
    TextInputSettings* _search;
    // The search the list was last filled for: another one shows its rows from the first.
    QString _shownSearch;
    IconButtonBackground* _deleteSelected;
    IconButtonBackground* _update;
    IconButtonBackground* _add;
    FlowGate _deleting;
};

}  // namespace morvel

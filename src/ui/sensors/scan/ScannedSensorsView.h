#pragma once
// The scanned-sensor view: before any scan, or when a scan found nothing, an empty view with the
// actions scan, add and raw data; with results, the table of decoded sensors (BLE grouped by MAC
// address) with an add button per row, and under it the toolbar: search, add, raw data, scan and
// back.

#include "ScannedSensorsModel.h"

#include "kit/Screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QTableView;

namespace morvel {

class ActionCard;
class Data;
class IconButtonBackground;
class LabelButton;
class TextController;
class TextInputSettings;

struct ScannedSensorsActions {
    std::function<void()> onScan;           // the empty view's "Scan sensors"
    std::function<void()> onToolbarScan;    // the toolbar's scan button (the same scan); none: onScan
    std::function<void()> onAddSensor;      // a new raw sensor in the raw editor
    std::function<void()> onRawData;        // the raw bus data screen
    std::function<void()> onBack;           // the category menu
    std::function<void()> onSearchChanged;  // the page rebuilds
    std::function<void()> onSensorAdded;    // after a scanned sensor was added
};

// The bouncing arrow that points down at the toolbar while the table is empty.
class ScanToolbarArrow : public QWidget {
    Q_OBJECT
public:
    explicit ScanToolbarArrow(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 60}; }
    double offset() const { return _offset; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _offset = 0;
};

// The table of the decoded result in use, or, when no row results, the empty box with the arrow.
class ScannedSensorsDataTable : public QWidget {
    Q_OBJECT
public:
    // `device` receives the added sensors; the search text is read at each refresh. The table is
    // empty until the first refresh.
    ScannedSensorsDataTable(Data& data, const TextController* search, std::function<void()> onSensorAdded,
                            QWidget* parent = nullptr);

    void refresh();
    ScannedSensorsModel* model() const { return _model; }
    QTableView* table() const { return _table; }
    bool showsTable() const;
    // Adds the entry of a shown row, as its add button does.
    void addRow(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeArrow();

    Data& _data;
    const TextController* _search;
    std::function<void()> _onSensorAdded;
    ScannedSensorsModel* _model;
    QStackedWidget* _stack;
    QTableView* _table;
    // The search the table was last filled for: another one shows its rows from the first.
    QString _shownSearch;
    QWidget* _empty;
    QLabel* _emptyTitle;
    QLabel* _emptyText;
    ScanToolbarArrow* _arrow;
};

class ScannedSensorsView : public Screen {
    Q_OBJECT
public:
    // `search` is the page's search text of the toolbar; it must outlive the view.
    ScannedSensorsView(Data& data, TextController* search, ScannedSensorsActions actions, QWidget* parent = nullptr);

    // Whether the result in use is set and holds at least one entry.
    static bool hasResults(const Data& data);
    void refresh() override;

    bool showsResults() const;
    ScannedSensorsDataTable* dataTable() const { return _dataTable; }
    TextInputSettings* searchField() const { return _searchField; }

private:
    QWidget* buildEmptyView();
    QWidget* buildContent();

    Data& _data;
    TextController* _search;
    ScannedSensorsActions _actions;
    QStackedWidget* _stack;
    // the empty view
    QLabel* _title = nullptr;
    QLabel* _text = nullptr;
    ActionCard* _scanCard = nullptr;
    ActionCard* _addCard = nullptr;
    ActionCard* _rawCard = nullptr;
    LabelButton* _backButton = nullptr;
    // the content
    ScannedSensorsDataTable* _dataTable = nullptr;
    TextInputSettings* _searchField = nullptr;
    IconButtonBackground* _addButton = nullptr;
    IconButtonBackground* _rawButton = nullptr;
    IconButtonBackground* _scanButton = nullptr;
    IconButtonBackground* _toolbarBack = nullptr;
};

}  // namespace morvel

#pragma once
// The raw bus data screen: the raw lines of the last scan of the scan type in use, searched,
// copied, saved to a raw scan file "<TYPE>.json" or loaded from one (and then sent for decoding
// unless the account works offline), and opened in the bit-range editor.

#include "RawScanFile.h"
#include "kit/Screen.h"
#include "kit/ScreenFlow.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>

#include <functional>

class QAbstractItemDelegate;
class QLabel;
class QStackedWidget;
class QTableView;

namespace morvel {

class ActionCard;
class CellButtonsDelegate;
class Data;
class IconButtonBackground;
class LabelButton;
class TextController;
class TextInputSettings;

// The rows of the raw table: the lines of the state that the search lets through, in their order.
// The lines are split once when they change (the fields are kept as places in the lines, no texts
// are made); a search filters them without making anything, narrowing the rows of the search it
// extends, and a cell's texts are made when a cell is painted.
class RawLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RawLinesModel(QObject* parent = nullptr);

    // Shows the lines of the kind that match the search, with payloads cut at `cut` characters.
    void setLines(const QStringList& lines, const QString& scanType, const QString& search, int cut);
    // The whole line of a shown row.
    RawLine line(int row) const;
    bool hasRssi() const { return _ble; }
    // The search the rows are filtered by.
    const QString& search() const { return _search; }
    // The payload column; its cells also hold the row's edit and copy buttons, after the text.
    int dataColumn() const { return _ble ? 2 : 1; }
    // The buttons of a payload cell, in order.
    enum RowButton { editButton = 0, copyButton = 1 };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Where the fields of one line stand in it.
    struct Fields {
        int line = 0;
        int idAt = 0, idLength = 0;
        int nAt = 0, nLength = 0;
        int hexAt = 0, hexLength = 0;
    };

private:
    void filter(const QString& search);

    QStringList _lines;
    QList<Fields> _fields;
    // The rows shown for the search and for the shorter searches before it that it extends, each
    // with the indexes into _fields it lets through; none for the empty search, which shows all.
    QList<std::pair<QString, QList<int>>> _narrowed;
    QString _search;
    bool _ble = false;
    bool _filled = false;
    int _cut = 100;
};

class RawSensors : public Screen {
    Q_OBJECT
public:
    using EditAction = std::function<void(QString id, QString hex, QString scanType, std::function<void()> back)>;
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    RawSensors(Data& data, std::function<void()> onBack, EditAction onEdit, QString scanType,
               std::function<void()> onEditBack, QWidget* parent = nullptr);

    RawLinesModel* model() const { return _model; }
    QTableView* table() const { return _table; }

    QCoro::Task<> downloadRawData();
    QCoro::Task<> uploadRawData();
    void copyRow(int row);
    void editRow(int row);

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> downloadRawDataSteps(ScreenFlow& flow);
    QCoro::Task<> uploadRawDataSteps(ScreenFlow& flow);
    void rowButtonClicked(const QModelIndex& index, int button);

    Data& _data;
    std::function<void()> _onBack;
    EditAction _onEdit;
    QString _scanType;
    std::function<void()> _onEditBack;
    TextController* _search;

    QStackedWidget* _pages;
    QTableView* _table;
    RawLinesModel* _model;
    CellButtonsDelegate* _payloadDelegate = nullptr;
    QLabel* _searchIcon;
    TextInputSettings* _searchField;
    IconButtonBackground* _downloadButton;
    IconButtonBackground* _uploadButton;
    IconButtonBackground* _backButton;
    QLabel* _emptyTitle;
    QLabel* _emptyText;
    ActionCard* _emptyUpload;
    LabelButton* _emptyBack;
    int _shownCut = -1;
};

}  // namespace morvel

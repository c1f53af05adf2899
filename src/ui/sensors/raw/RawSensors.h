#pragma once
// The raw bus data screen: the raw lines of the last scan of the scan type in use, searched,
// copied, saved to a raw scan file "<TYPE>.json" or loaded from one (and then sent for decoding
// unless the account works offline), and opened in the bit-range editor.

#include "RawScanFile.h"
#include "kit/Screen.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>

#include <functional>

class QAbstractItemDelegate;
class QLabel;
class QStackedWidget;
class QTableView;

namespace morvel {

class ActionCard;
class Data;
class GlyphButton;
class IconButtonBackground;
class LabelButton;
class TextController;
class TextInputSettings;

// The rows of the raw table: the lines of the state that the search lets through, in their order.
class RawLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RawLinesModel(QObject* parent = nullptr);

    // Shows the lines of the kind that match the search, with payloads cut at `cut` characters.
    void setLines(const QStringList& lines, const QString& scanType, const QString& search, int cut);
    const RawLine& line(int row) const { return _rows.at(row); }
    bool hasRssi() const { return _ble; }
    // The payload column; its cells also hold the row's edit and copy buttons, after the text.
    int dataColumn() const { return _ble ? 2 : 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<RawLine> _rows;
    bool _ble = false;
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
    void placeRowButtons();

    Data& _data;
    std::function<void()> _onBack;
    EditAction _onEdit;
    QString _scanType;
    std::function<void()> _onEditBack;
    TextController* _search;

    QStackedWidget* _pages;
    QTableView* _table;
    RawLinesModel* _model;
    QAbstractItemDelegate* _payloadDelegate = nullptr;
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

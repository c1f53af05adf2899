#pragma once
// The raw bus data screen: the raw lines of the last scan of the scan type in use, searched,
// copied, saved to a raw scan file "<TYPE>.json" or loaded from one (and then sent for decoding
// unless the account works offline), and opened in the bit-range editor.

#include "RawLinesModel.h"
#include "RawScanFile.h"
#include "kit/Screen.h"
#include "kit/ScreenFlow.h"

#include <QCoro/QCoroTask>

#include <chrono>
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

class RawSensors : public Screen {
    Q_OBJECT
public:
    using EditAction = std::function<void(QString id, QString hex, QString scanType, std::function<void()> back)>;
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    // How long the read of a raw scan file may take before it counts as failed (a stalled share).
    static constexpr std::chrono::milliseconds kReadTimeout{10000};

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

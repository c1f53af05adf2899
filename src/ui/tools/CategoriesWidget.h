#pragma once
// The Tools page of a device of the account: its folder (or a new one), its description and,
// when the device's hardware offers a tachograph, its tachograph token and the tachograph test.
// Save sends the folder, the description and the token to the device server.

#include "model/TrackerData.h"
#include "kit/Screen.h"
#include "kit/ScreenFlow.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace morvel {

class FieldComboBox;

class Data;
class TextController;

class CategoriesWidget : public Screen {
    Q_OBJECT
public:
    static constexpr int kDescriptionLimit = 32;
    static constexpr int kTokenLimit = 16;
    static constexpr int kFolderNameLimit = 32;

    explicit CategoriesWidget(Data& data, QWidget* parent = nullptr);

    std::optional<QString> selectedFolder() const { return _selectedFolder; }
    int folderFieldVersion() const { return _folderFieldVersion; }
    bool isTesting() const { return _testing.isBusy(); }
    bool isSaving() const { return _saving.isBusy(); }

    QCoro::Task<> save();
    QCoro::Task<> runTachoTest();
    // Asks for a new folder's name; the trimmed name (already added to the folder set), or none.
    static QCoro::Task<std::optional<QString>> createNewFolder(QWidget* screen, Data& data);

protected:
    void refresh() override;

private:
    QCoro::Task<> pickNewFolder();
    QCoro::Task<> pickNewFolderSteps(ScreenFlow& flow);
    FlowFrame buttonFrame(const FlowGate& gate, const QString& operation);
    QCoro::Task<> saveSteps(ScreenFlow& flow, TrackerDataPtr device);
    QCoro::Task<> tachoTestSteps(ScreenFlow& flow, TrackerDataPtr device);
    void onFolderPicked(int index);
    bool tachoRowsShown() const;
    QLineEdit* textField(const QString& name, char16_t icon, TextController& controller, int limit);

    Data& _data;
    std::optional<QString> _selectedFolder;
    int _folderFieldVersion = 0;
    // Saving and the tacho test each keep their own button busy.
    FlowGate _testing;
    FlowGate _saving;
    bool _fillingFolders = false;

    QLabel* _title;
    FieldComboBox* _folder;
    QLabel* _folderTitle;
    QLabel* _descriptionTitle;
    QLineEdit* _description;
    QWidget* _tokenRow;
    QLabel* _tokenTitle;
    QLineEdit* _token;
    QWidget* _testBlock;
    QPushButton* _testButton;
    QWidget* _resultBox;
    QLabel* _canActivity;
    QLabel* _tachoId;
    QLabel* _authStatus;
    QPushButton* _saveButton;
};

}  // namespace morvel

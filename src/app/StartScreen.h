#pragma once
// The first screen of the application until the start-up gateway takes its place: the title, a
// language switch and a text field.

#include "kit/Screen.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace morvel {

class StartScreen : public Screen {
    Q_OBJECT
public:
    // `switchLanguage` changes the UI language ("en" or "uk").
    StartScreen(std::function<void(const QString&)> switchLanguage, const QString& title, QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    std::function<void(const QString&)> switchLanguage;
    QString title;
    QLabel* heading;
    QLabel* languageCaption;
    QPushButton* english;
    QPushButton* ukrainian;
    QLabel* loginCaption;
    QLineEdit* login;
    QPushButton* wait;
    QPushButton* toast;
};

}  // namespace morvel

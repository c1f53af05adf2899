#pragma once
// The first screen of the application until the start-up gateway takes its place: the title, a
// language switch and a text field.

#include "Screen.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace morvel {

class SimpleLocaleSource;

class StartScreen : public Screen {
    Q_OBJECT
public:
    explicit StartScreen(SimpleLocaleSource& locale, const QString& title, QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    SimpleLocaleSource& locale;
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

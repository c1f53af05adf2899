#pragma once
// The stack of screens of the main window. The navigator owns the screens it holds: a screen
// that is popped or replaced is hidden at once and deleted on the next turn of the event loop,
// so a screen may close itself from one of its own handlers.

#include <QList>
#include <QObject>
#include <QPointer>

class QStackedWidget;
class QWidget;

namespace morvel {

class Screen;

class Navigator : public QObject {
    Q_OBJECT
public:
    explicit Navigator(QStackedWidget* stack, QObject* parent = nullptr);

    // Puts a screen on top; it becomes the current one.
    void push(Screen* screen);
    // Replaces the top screen (pushes when the stack is empty).
    void replace(Screen* screen);
    // Removes the top screen; false (and nothing happens) when only the root or nothing is left.
    bool pop();
    // Removes every screen and makes this one the only one.
    void reset(Screen* root);

    Screen* current() const;
    int depth() const;
    // The screens, root first.
    QList<Screen*> screens() const;

    // Whether the screen is held: it, or a screen around it, is on the stack, also when covered
    // by another screen.
    bool holds(const QWidget* widget) const;

    // The navigator of the window a widget lies in, or nullptr.
    static Navigator* of(const QWidget* widget);
    // Whether a screen (or a widget in one, as in a tab that is not current) is still there: held
    // by its window's navigator. A screen popped, replaced or deleted (null) is not. A widget in a
    // window without a navigator is there while it is visible.
    static bool isStillShown(const QObject* screen);

signals:
    void currentChanged(morvel::Screen* screen);

private:
    void discard(Screen* screen);
    void showTop();

    QStackedWidget* stack;
    QList<QPointer<Screen>> entries;
};

}  // namespace morvel

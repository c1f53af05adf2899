/*
 * Gives screen readers their own view of two shell widgets and adds Enter presses to screens.
 * shellInterface is a factory that Qt consults by class name. It returns DeviceCardAccessible or
 * SidebarTabAccessible for the matching widget and nullptr for anything else, leaving that to the
 * other factories and Qt's defaults. installShellAccessibility registers it and the kit's
 * decorative rule once per process. pressButtonsOnEnter puts an EnterPresses filter on a screen
 * once, marked by a dynamic property.
 */
#include "ShellAccessibility.h"

#include "cards/DeviceCard.h"
#include "kit/ToggleSwitch.h"
#include "management/Management.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>

namespace morvel {

namespace {

// A device card: a button named by its device (DeviceCard sets the name), whose press opens it.
class DeviceCardAccessible : public QAccessibleWidget {
public:
    explicit DeviceCardAccessible(DeviceCard* card) : QAccessibleWidget(card, QAccessible::Button) {}

    // The press action comes first, ahead of the inherited actions.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // widget() is the card given at construction, so the cast holds; open() does what a
            // click on the card does.
            static_cast<DeviceCard*>(widget())->open();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// A side tab: a page tab named by its label; the selected one is selected (and checked, for the
// readers that look at that state). Pressing it selects it.
class SidebarTabAccessible : public QAccessibleWidget {
public:
    explicit SidebarTabAccessible(SidebarTabButton* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

    QString text(QAccessible::Text kind) const override {
        const QString own = QAccessibleWidget::text(kind);
        // A tab with no accessible name of its own is named by its button text.
        if (kind == QAccessible::Name && own.isEmpty()) return tab()->text();
        return own;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // Selected and checked both follow isChecked, so either state reports the current tab.
        s.selected = tab()->isChecked();
        s.checked = tab()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // click() runs the button's own click path, checking the tab and emitting its signals
            // as a mouse click would.
            tab()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    SidebarTabButton* tab() const { return static_cast<SidebarTabButton*>(widget()); }
};

QAccessibleInterface* shellInterface(const QString& className, QObject* object) {
    // The class name is matched first; the qobject_cast then confirms the object before it is
    // wrapped.
    if (className == QLatin1String(DeviceCard::staticMetaObject.className()))
        if (auto* card = qobject_cast<DeviceCard*>(object)) return new DeviceCardAccessible(card);
    if (className == QLatin1String(SidebarTabButton::staticMetaObject.className()))
        if (auto* tab = qobject_cast<SidebarTabButton*>(object)) return new SidebarTabAccessible(tab);
    return nullptr;
}

// Presses the focused button of a screen on an Enter that nothing under it took.
class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses are handled; every other event goes on unchanged.
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Any modifier other than the keypad one lets the key pass, so Ctrl+Enter stays free while
        // the keypad's Enter still presses.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        auto* screen = qobject_cast<QWidget*>(watched);
        // The focused button must lie inside the watched screen; focus elsewhere is not this
        // screen's business.
        if (!button || !screen || !screen->isAncestorOf(button)) return false;
        // Check boxes, radio buttons and switches keep Enter to themselves.
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button) ||
            qobject_cast<ToggleSwitch*>(button))
            return false;
        // An auto-repeated, disabled or hidden button is not clicked, yet the key is still
        // consumed, so holding Enter presses once.
        if (!key->isAutoRepeat() && button->isEnabled() && button->isVisible()) button->click();
        event->accept();
        return true;
    }
};

}  // namespace

void pressButtonsOnEnter(QWidget* screen) {
    static constexpr char kInstalled[] = "pressesButtonsOnEnter";
    // The property marks a screen already filtered, so a second call adds no second filter and no
    // double press. The filter is a child of the screen and goes with it.
    if (screen->property(kInstalled).toBool()) return;
    screen->setProperty(kInstalled, true);
    screen->installEventFilter(new EnterPresses(screen));
}

void installShellAccessibility() {
    // A function-local static runs its initializer once, even with concurrent calls, so the
    // factory is never registered twice.
    static const bool installed = [] {
        installDecorativeAccessibility();
        QAccessible::installFactory(&shellInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace morvel

#include "ShellAccessibility.h"

#include "cards/DeviceCard.h"
#include "management/Management.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace morvel {

namespace {

// A device card: a button named by its device (DeviceCard sets the name), whose press opens it.
class DeviceCardAccessible : public QAccessibleWidget {
public:
    explicit DeviceCardAccessible(DeviceCard* card) : QAccessibleWidget(card, QAccessible::Button) {}

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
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
        if (kind == QAccessible::Name && own.isEmpty()) return tab()->text();
        return own;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = tab()->isChecked();
        s.checked = tab()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            tab()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    SidebarTabButton* tab() const { return static_cast<SidebarTabButton*>(widget()); }
};

QAccessibleInterface* shellInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(DeviceCard::staticMetaObject.className()))
        if (auto* card = qobject_cast<DeviceCard*>(object)) return new DeviceCardAccessible(card);
    if (className == QLatin1String(SidebarTabButton::staticMetaObject.className()))
        if (auto* tab = qobject_cast<SidebarTabButton*>(object)) return new SidebarTabAccessible(tab);
    return nullptr;
}

}  // namespace

void installShellAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&shellInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace morvel

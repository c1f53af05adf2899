/*
 * Hides decorative widgets from assistive technology through an accessibility factory. Widgets
 * flagged with the kDecorative property, and QLabels whose text is only icon-font glyphs, get an
 * interface with no name and no children, marked invisible and not focusable. The check runs again
 * on every query, so a label whose text becomes readable is read as static text with its text as
 * its name. markDecorative sets the flag on the widget that shows a QAction.
 */
#include "Decorative.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace morvel {

namespace {

// Whether a text is made only of glyphs of the icon font (the private use area).
bool onlyGlyphs(const QString& text) {
    // Empty or blank text is no picture, so such labels keep their default interface.
    if (text.trimmed().isEmpty()) return false;
    for (const char32_t c : text.toUcs4())
        if (!QChar::isSpace(c) && QChar::category(c) != QChar::Other_PrivateUse) return false;
    return true;
}

// A picture that says nothing to a reader: no name, and not shown in the tree. A label whose text
// becomes readable again is read as a label.
class DecorativeAccessible : public QAccessibleWidget {
public:
    explicit DecorativeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    bool decorative() const {
        if (widget()->property(kDecorative).toBool()) return true;
        auto* label = qobject_cast<QLabel*>(widget());
        return label && onlyGlyphs(label->text());
    }
    // Once it is no longer decorative, the widget reads as static text.
    QAccessible::Role role() const override { return decorative() ? QAccessible::Graphic : QAccessible::StaticText; }
    QString text(QAccessible::Text kind) const override {
        if (decorative()) return {};
        if (kind == QAccessible::Name)
            if (auto* label = qobject_cast<QLabel*>(widget()); label && widget()->accessibleName().isEmpty())
                return label->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (decorative()) {
            s.invisible = true;
            s.focusable = false;
        }
        return s;
    }
    int childCount() const override { return decorative() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return decorative() ? nullptr : QAccessibleWidget::child(index);
    }
};

QAccessibleInterface* decorativeInterface(const QString& className, QObject* object) {
    if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->property(kDecorative).toBool())
        return new DecorativeAccessible(widget);
    if (className == QLatin1String("QLabel"))
        if (auto* label = qobject_cast<QLabel*>(object); label && onlyGlyphs(label->text()))
            return new DecorativeAccessible(label);
    // Returning nullptr leaves the object to other factories and to Qt's own interfaces.
    return nullptr;
}

}  // namespace

void installDecorativeAccessibility() {
    // The static's initialiser runs only once, so the factory is installed on the first call
    // alone.
    static const bool installed = (QAccessible::installFactory(&decorativeInterface), true);
    (void)installed;
}

QWidget* actionButton(QAction* action) {
    if (!action) return nullptr;
    for (QObject* o : action->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o); w && !qobject_cast<QLineEdit*>(w)) return w;
    return nullptr;
}

QWidget* markDecorative(QAction* action) {
    QWidget* button = actionButton(action);
    // A null action, or one that no widget shows, marks nothing and returns nullptr.
    if (button) button->setProperty(kDecorative, true);
    return button;
}

}  // namespace morvel

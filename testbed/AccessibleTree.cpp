/*
 * Walks the accessibility tree under a widget depth first, recording each visible node with its
 * role, name, value, object and class names, state and nearest widget. accessibleFaults checks
 * each record against fixed rules and turns every breach into a readable line. accessibleFaultText
 * joins those lines.
 */
#include "AccessibleTree.h"

#include <QAccessibleInterface>
#include <QWidget>

namespace morvel::testbed {

namespace {

// Only these roles must carry a name; lists, tables and trees count as controls here.
bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

// The controls whose value is what the user typed or chose (a table's or a button's value is not).
bool holdsValue(QAccessible::Role role) {
    return role == QAccessible::EditableText || role == QAccessible::ComboBox || role == QAccessible::SpinBox;
}

bool holdsGlyph(const QString& text) {
    // toUcs4 makes characters outside the basic plane be checked as whole code points, not
    // surrogate halves.
    for (const char32_t c : text.toUcs4())
        if (QChar::category(c) == QChar::Other_PrivateUse) return true;
    return false;
}

void walk(QAccessibleInterface* node, QList<AccessibleNode>& out, int depth, QWidget* above) {
    // A null, invalid or invisible node is skipped together with everything under it; depth above
    // 64 stops the walk and bounds the recursion.
    if (!node || !node->isValid() || node->state().invisible || depth > 64) return;
    QObject* object = node->object();
    QWidget* widget = qobject_cast<QWidget*>(object);
    // A node with no widget of its own, such as a table cell, takes the nearest widget above it.
    if (!widget) widget = above;
    out.append({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Value),
                object ? object->objectName() : QString(),
                object ? QString::fromLatin1(object->metaObject()->className()) : QString(), node->state(), widget});
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), out, depth + 1, widget);
}

QString describe(const AccessibleNode& n) {
    QString where = n.className + u' ' + n.objectName;
    // A node without an object has an empty class name, so it is described through the widget it
    // stands under.
    if (n.className.isEmpty() && n.widget)
        where = QStringLiteral("a part of %1 %2")
                    .arg(QString::fromLatin1(n.widget->metaObject()->className()), n.widget->objectName());
    return QStringLiteral("%1 (role %2, name \"%3\")").arg(where).arg(int(n.role)).arg(n.name);
}

}  // namespace

QList<AccessibleNode> accessibleNodes(QWidget* root) {
    QList<AccessibleNode> out;
    walk(QAccessible::queryAccessibleInterface(root), out, 0, root);
    return out;
}

QStringList accessibleFaults(QWidget* root) {
    QStringList faults;
    for (const AccessibleNode& n : accessibleNodes(root)) {
        if (holdsGlyph(n.name)) faults << QStringLiteral("named by a glyph: ") + describe(n);
        // Checked on every node, before the control-only rules below.
        if (n.state.focused && n.widget && !n.widget->hasFocus())
            faults << QStringLiteral("focused while its widget is not: ") + describe(n);
        if (!isControl(n.role)) continue;
        // A name of only whitespace counts as missing; the else keeps a nameless control from also
        // being checked for being named by its value.
        if (n.name.trimmed().isEmpty())
            faults << QStringLiteral("control without a name: ") + describe(n);
        else if (holdsValue(n.role) && !n.value.isEmpty() && n.name == n.value)
            faults << QStringLiteral("control named by its value: ") + describe(n);
    }
    return faults;
}

QString accessibleFaultText(QWidget* root) { return accessibleFaults(root).join(QLatin1Char('\n')); }

}  // namespace morvel::testbed

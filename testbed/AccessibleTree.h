#pragma once
// What a screen reader finds under a widget, read back through QAccessible: every node shown to
// it (invisible ones and what lies under them are skipped, as readers skip them), and the faults
// of those nodes that a reader would stumble on.
//
//     QCOMPARE(accessibleFaultText(screen), QString());

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace morvel::testbed {

struct AccessibleNode {
    QAccessible::Role role;
    QString name;
    QString value;
    QString objectName;  // of the object behind the node, for messages
    QString className;   // likewise
    QAccessible::State state;
    // The widget that stands for the node: its own, or for a node without one (a table's cell) the
    // nearest one above it.
    QWidget* widget = nullptr;
};

// The nodes under `root` (itself included) that are not invisible, depth first in the order of
// the accessible children.
QList<AccessibleNode> accessibleNodes(QWidget* root);

// One line per fault: a control (button, tab, field, check box, switch, list, table ...) without a name, any
// node whose name holds a glyph of the icon font (private use characters), a control named by
// its value (a field named by what is typed in it), and a node that says it has the focus while its
// widget does not have it (a cell of a table under a dialog).
QStringList accessibleFaults(QWidget* root);
// The faults one a line, "" when there are none (a test's failure message lists them).
QString accessibleFaultText(QWidget* root);

}  // namespace morvel::testbed

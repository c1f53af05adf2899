/*
 * Finds the visible QFileDialog among the top-level windows, polling for it while events run. It
 * answers the dialog through its child widgets "fileNameEdit" and "buttonBox" or through key
 * presses, or cancels it with Escape. Both answers return false when those children, the focus or
 * the dialog's closing are not as expected.
 */
#include "RealFileDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace morvel::testbed {

QFileDialog* openFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

QFileDialog* waitForFileDialog(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (QFileDialog* d = openFileDialog()) return d;
        // qWait keeps the event loop running so the dialog can show; a last look after the
        // deadline catches one that came during the final wait.
        QTest::qWait(20);
    }
    return openFileDialog();
}

bool answerFileDialog(QFileDialog* dialog, const QString& name) {
    if (!dialog) return false;
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!edit || !box) return false;
    QPushButton* accept = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = qobject_cast<QPushButton*>(b);
    if (!accept) return false;
    // Given as a paste: typed key by key, the dialog's completion selects the entries each prefix
    // matches along the way.
    edit->setFocus();
    edit->setText(name);
    QDeadlineTimer deadline(5000);
    while (!accept->isEnabled() && !deadline.hasExpired()) QTest::qWait(20);
    if (!accept->isEnabled()) {
        qWarning("file dialog: the accept button stays disabled with %s", qPrintable(edit->text()));
        return false;
    }
    QTest::mouseClick(accept, Qt::LeftButton);
    return true;
}

bool answerFileDialogByKeys(QFileDialog* dialog, const QString& name) {
    if (!dialog) return false;
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // This one five-second deadline covers the wait for the focus and, later, the wait for the
    // dialog to close.
    QDeadlineTimer deadline(5000);
    while (QApplication::focusWidget() != edit && !deadline.hasExpired()) QTest::qWait(20);
    if (!edit || QApplication::focusWidget() != edit) {
        qWarning("file dialog: the focus is on %s, not in the file name field",
                 QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");
        return false;
    }
    // A save dialog offers a name already: Ctrl+A selects it, and the typing replaces it.
    const QPointer<QFileDialog> open = dialog;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    while (open && open->isVisible() && !deadline.hasExpired()) QTest::qWait(20);
    // Done when the dialog is gone or hidden; the QPointer turns null if accepting deletes the
    // dialog.
    return !open || !open->isVisible();
}

void cancelFileDialog(QFileDialog* dialog) {
    if (dialog) QTest::keyClick(dialog, Qt::Key_Escape);
}

}  // namespace morvel::testbed

#include "RealFileDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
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

void cancelFileDialog(QFileDialog* dialog) {
    if (dialog) QTest::keyClick(dialog, Qt::Key_Escape);
}

}  // namespace morvel::testbed

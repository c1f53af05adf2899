#pragma once
// The desktop's own file dialog as a user meets it: found among the top-level windows and
// answered there, by typing a name into its file name field and pressing its accept button, or
// by Escape.

#include <QString>

class QFileDialog;

namespace morvel::testbed {

// The visible file dialog, or null.
QFileDialog* openFileDialog();
// Waits (up to `timeoutMs`) for a file dialog to show; null when none came.
QFileDialog* waitForFileDialog(int timeoutMs = 10000);
// Puts `name` (a name in the dialog's folder, or a whole path) into the dialog's file name field
// and presses its accept button (Save, Open or Choose); false when the dialog has no such field or
// button, or the button stays disabled.
bool answerFileDialog(QFileDialog* dialog, const QString& name);
// Answers the dialog from the keyboard alone, as a user does: types `name` key by key into the
// control that has the focus when the dialog opens (its file name field) and presses Enter. False
// when the focus is not in the dialog's file name field, or the dialog is still open afterwards.
bool answerFileDialogByKeys(QFileDialog* dialog, const QString& name);
// Presses Escape in the dialog.
void cancelFileDialog(QFileDialog* dialog);

}  // namespace morvel::testbed

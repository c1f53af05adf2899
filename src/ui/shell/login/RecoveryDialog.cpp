/*
 * Shows a dialog that asks for a new password and the emailed PIN to finish recovery for one
 * e-mail. showRecoveryDialog builds two masked fields and an action row, then waits for
 * AppDialogs::show. The row's OK starts submit through runScreenFlow. A shared flag records
 * whether the dialog is still open, so submit closes it only then before reporting the server's
 * reply in a new dialog.
 */
#include "RecoveryDialog.h"

#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "state/Data.h"
#include "kit/Dialogs.h"
#include "kit/Screen.h"
#include "shell/ShellRoutes.h"
#include "kit/Navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace morvel {

namespace {

constexpr char32_t kLockReset = 0xeade, kPasswordGlyph = 0xf042, kPinGlyph = 0xf045;
constexpr int kFieldGap = 12, kFieldHeight = 48, kGlyphSize = 22;

// A one-line field that hides what is typed behind "•", with an icon before the text.
QLineEdit* secretField(const QString& name, char32_t glyph) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    edit->setFixedHeight(kFieldHeight);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    // The left margin keeps the text clear of the icon label laid over the field's left edge.
    edit->setTextMargins(kGlyphSize + 8, 0, 0, 0);
    auto* icon = new QLabel(edit);
    icon->setTextFormat(Qt::PlainText);
    icon->setFont(AppTheme::face(FontFace::icons, kGlyphSize));
    icon->setText(QString::fromUcs4(&glyph, 1));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(kGlyphSize + 8, kFieldHeight);
    icon->move(4, 0);
    // Clicks pass through the icon to the line edit beneath it.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette p = icon->palette();
    p.setColor(QPalette::WindowText, AppTheme::current().scheme.onSurfaceVariant);
    icon->setPalette(p);
    return edit;
}

struct RecoveryFields {
    // Guarded pointers let submit notice that the dialog and its fields were destroyed.
    QPointer<QLineEdit> password;
    QPointer<QLineEdit> pin;
};

QCoro::Task<> submit(QPointer<Screen> page, Data* data, QString email, RecoveryFields fields,
                     std::shared_ptr<bool> open) {
    // If the fields were already deleted when the flow started, nothing is sent.
    if (!fields.password || !fields.pin) co_return;
    const QString newPassword = fields.password->text();
    const QString pin = fields.pin->text();
    const QString result = co_await data->recoveryCheck(email, newPassword, pin);
    // The page may have gone while the request ran, so nothing touches it after that.
    if (!Navigator::isStillShown(page)) co_return;
    // Closes the recovery dialog only while showRecoveryDialog is still waiting on it. Otherwise
    // this call could close some other top dialog.
    if (*open) AppDialogs::closeTop(page, std::nullopt);
    const AppLocalizations& t = AppLocalizations::current();
    // Only the exact reply "OK" counts as success. Any other reply, including an empty one, shows
    // the error.
    if (result == QLatin1String("OK"))
        co_await AppDialogs::info(page, t.passwordResetDone(), t.okButton(), t.notificationTitle());
    else
        co_await AppDialogs::error(page, t.errorTryAgainOrLogin(), t.notificationTitle());
}

}  // namespace

QCoro::Task<> showRecoveryDialog(Screen* page, Data& data, QString email) {
    const AppLocalizations& t = AppLocalizations::current();
    QPointer<Screen> self(page);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("recoveryFields"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kFieldGap);
    QLineEdit* newPassword = secretField(QStringLiteral("recoveryNewPassword"), kPasswordGlyph);
    newPassword->setPlaceholderText(t.enterNewPassword());
    newPassword->setAccessibleName(t.enterNewPassword());
    QLineEdit* pin = secretField(QStringLiteral("recoveryPin"), kPinGlyph);
    pin->setPlaceholderText(t.enterPinFromEmail());
    pin->setAccessibleName(t.enterPinFromEmail());
    column->addWidget(newPassword);
    column->addWidget(pin);

    // Shared between this coroutine and every submit started from OK, so it stays valid for
    // whichever finishes last.
    auto open = std::make_shared<bool>(true);
    const RecoveryFields fields{newPassword, pin};
    // Captured as a raw pointer, so data must outlive any submit still running.
    Data* state = &data;
    auto* row = AppDialogs::actionRow(
        t.cancelButton(), t.okButton(), AppDialogs::closeDialog(page), [self, state, email, fields, open] {
            runScreenFlow(self, QStringLiteral("recoveryCheck"), submit(self, state, email, fields, open));
        });
    // Once AppDialogs::show returns below, the flag is set false so a late submit skips closing.
    const QList<QWidget*> actions{row};
    const QString title = t.passwordRecoveryTitle();
    const QString message = t.pinSentByEmail();
    (void)co_await AppDialogs::show(page, title, message, kLockReset, actions, content);
    *open = false;
}

}  // namespace morvel

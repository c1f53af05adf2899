/*
 * Builds the start screen: a heading, a row of two language buttons, a login field, and two
 * buttons that show a please-wait overlay for 1.5 s or a success toast. The constructor creates
 * the widgets, lays them out and wires their clicks, but sets no visible text. Every caption comes
 * from refresh, which reads the current localization each time it runs, so the same widgets can be
 * relabelled in another language. The heading shows the title passed in, not a translated string.
 */
#include "StartScreen.h"

#include "Feedback.h"
#include "kit/LocaleSource.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace morvel {

StartScreen::StartScreen(std::function<void(const QString&)> switchLanguage, const QString& title, QWidget* parent)
    : Screen(parent), switchLanguage(std::move(switchLanguage)), title(title), heading(new QLabel),
      languageCaption(new QLabel), english(new QPushButton), ukrainian(new QPushButton), loginCaption(new QLabel),
      login(new QLineEdit), wait(new QPushButton), toast(new QPushButton) {
    setObjectName(QStringLiteral("startScreen"));
    // Plain text, so a title or translation containing markup is shown as written.
    for (QLabel* l : {heading, languageCaption, loginCaption}) l->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(theme().font(TextStyle::titleLarge));
    english->setObjectName(QStringLiteral("englishButton"));
    ukrainian->setObjectName(QStringLiteral("ukrainianButton"));
    login->setObjectName(QStringLiteral("loginField"));
    login->setMinimumHeight(40);
    // These three are drawn in the theme's text-button style, while the wait button keeps the
    // default style.
    for (QPushButton* b : {english, ukrainian, toast}) b->setProperty("buttonStyle", QStringLiteral("text"));
    wait->setObjectName(QStringLiteral("waitButton"));
    toast->setObjectName(QStringLiteral("toastButton"));

    auto* languages = new QHBoxLayout;
    languages->addWidget(languageCaption);
    languages->addWidget(english);
    languages->addWidget(ukrainian);
    languages->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    column->addWidget(heading);
    column->addLayout(languages);
    column->addWidget(loginCaption);
    column->addWidget(login);
    auto* actions = new QHBoxLayout;
    actions->addWidget(wait);
    actions->addWidget(toast);
    actions->addStretch();
    column->addLayout(actions);
    column->addStretch();

    // The member needs this-> because the constructor parameter of the same name, already moved
    // from, hides it here.
    connect(english, &QPushButton::clicked, this, [this] { this->switchLanguage(QStringLiteral("en")); });
    connect(ukrainian, &QPushButton::clicked, this, [this] { this->switchLanguage(QStringLiteral("uk")); });
    // The overlay's only owner is the timer's slot. The timer uses this screen as its context, so
    // if the screen is destroyed first, the slot and the overlay go with it.
    connect(wait, &QPushButton::clicked, this, [this] {
        // Held by the timer's slot: hidden when it fires, or when the screen goes first.
        auto overlay = std::make_shared<OverlayGuard>(this, l10n().pleaseWait());
        QTimer::singleShot(1500, this, [overlay] { overlay->release(); });
    });
    connect(toast, &QPushButton::clicked, this,
            [this] { showToast(this, l10n().copiedSuccessfully(), ToastType::success); });
}

void StartScreen::refresh() {
    const AppLocalizations& t = l10n();
    heading->setText(title);
    languageCaption->setText(t.changeLanguage());
    english->setText(AppLocalizations::languageName(QStringLiteral("en")));
    ukrainian->setText(AppLocalizations::languageName(QStringLiteral("uk")));
    loginCaption->setText(t.loginLabel());
    login->setPlaceholderText(t.loginLabel());
    wait->setText(t.pleaseWait());
    toast->setText(t.copyTooltip());
}

}  // namespace morvel

// The root view and the screen frame: a language switch re-texts the shown screens at once and
// keeps their input and focus; state notifications refresh a screen once per turn of the event
// loop; the navigator's push, pop, replace and reset.

#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/AppWindow.h"
#include "ui/kit/LayerHost.h"
#include "ui/kit/LocaleSource.h"
#include "ui/kit/Navigator.h"
#include "ui/kit/RootView.h"
#include "ui/kit/Screen.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace morvel;

namespace {

// A screen with a heading, a text field with a translated placeholder and a standard button.
class FormScreen : public Screen {
public:
    // The three widgets already exist here through their member initializers; adding them to the
    // column reparents them into the screen, which then owns and deletes them. Their texts stay
    // empty until the screen's first refresh.
    explicit FormScreen(const QString& name = QStringLiteral("form")) {
        setObjectName(name);
        auto* column = new QVBoxLayout(this);
        heading->setObjectName(QStringLiteral("heading"));
        field->setObjectName(QStringLiteral("field"));
        buttons->setObjectName(QStringLiteral("buttons"));
        column->addWidget(heading);
        column->addWidget(field);
        column->addWidget(buttons);
    }

    QLabel* heading = new QLabel;
    QLineEdit* field = new QLineEdit;
    QDialogButtonBox* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);

protected:
    // Sets only the translated texts and nothing the user typed, so a refresh after a language
    // switch keeps the field's text, cursor and focus. The Cancel button's text is left to Qt.
    void refresh() override {
        heading->setText(l10n().credentialsTitle());
        field->setPlaceholderText(l10n().loginLabel());
    }
};

// The object the state will be: a notifier whose notifications refresh the watching screens.
class Notifier : public QObject {
    Q_OBJECT
signals:
    // Carries no data; emitting it several times in one turn checks that the watching screen
    // refreshes once.
    void changed();
};

}  // namespace

class TestRootView : public QObject {
    Q_OBJECT
private slots:
    // Applies the theme to the application once, before any test slot, so every screen built below
    // is styled the same way.
    void initTestCase() { AppTheme::current().apply(*qApp); }

    void languageSwitchRetextsAndKeepsInput() {
        SimpleLocaleSource locale(QStringLiteral("en"));
        AppWindow window(QStringLiteral("t"));
        // The window's central widget takes ownership of the root, and the navigator takes
        // ownership of the screen reset onto it.
        auto* root = new RootView(locale, QStringLiteral("t"));
        window.setCentralWidget(root);
        auto* screen = new FormScreen;
        root->navigator()->reset(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(screen->heading->text(), QStringLiteral("Credentials"));
        QCOMPARE(screen->buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

        screen->field->setFocus();
        QTRY_VERIFY(screen->field->hasFocus());
        QTest::keyClicks(screen->field, QStringLiteral("oper"));
        // The cursor sits between "op" and "er", so the typed "X" further down shows whether the
        // position survived the switch: "oper" becomes "opXer".
        screen->field->setCursorPosition(2);

        QSignalSpy applied(root, &RootView::languageApplied);
        // The spy count is checked right after this call with no event loop turn in between, so
        // the re-texting must happen inside setLocale.
        locale.setLocale(QStringLiteral("uk"));
        // At once, without waiting for the event loop.
        QCOMPARE(applied.count(), 1);
        QCOMPARE(root->language(), QStringLiteral("uk"));
        QCOMPARE(AppLocalizations::current().languageCode(), QStringLiteral("uk"));
        // Compared against the Ukrainian table rather than a literal, so the check holds whatever
        // that title's wording is.
        QCOMPARE(screen->heading->text(), AppLocalizations::forLanguage(QStringLiteral("uk")).credentialsTitle());
        QCOMPARE(screen->field->placeholderText(), QStringLiteral("Логін"));
        QCOMPARE(root->navigator()->current(), screen);
        QCOMPARE(screen->field->text(), QStringLiteral("oper"));
        QCOMPARE(screen->field->cursorPosition(), 2);
        QVERIFY(screen->field->hasFocus());
        // Qt's own texts of the standard controls follow.
        QTRY_COMPARE(screen->buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Скасувати"));
        QTest::keyClicks(screen->field, QStringLiteral("X"));
        QCOMPARE(screen->field->text(), QStringLiteral("opXer"));

        // Notifications that leave the language as it is do nothing.
        const int before = screen->refreshCount();
        // Re-emitting with the same locale must not count as a switch: neither a refresh nor a
        // second languageApplied.
        emit locale.localeChanged();
        QCOMPARE(screen->refreshCount(), before);
        QCOMPARE(applied.count(), 1);

        locale.setLocale(QStringLiteral("de"));  // unsupported: English
        // An unsupported code resolves to English, so the root reports "en" rather than "de".
        QCOMPARE(root->language(), QStringLiteral("en"));
        QCOMPARE(screen->heading->text(), QStringLiteral("Credentials"));
        QTRY_COMPARE(screen->buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    }

    // Of the three screens, "below" is covered by "top" in the navigator's stack and "dialog" sits
    // in another layer. All three must be re-texted, not only the one on view.
    void languageSwitchRetextsScreensInEveryLayer() {
        SimpleLocaleSource locale(QStringLiteral("en"));
        RootView root(locale, QStringLiteral("t"));
        root.resize(800, 600);
        auto* below = new FormScreen(QStringLiteral("below"));
        auto* top = new FormScreen(QStringLiteral("top"));
        auto* dialog = new FormScreen(QStringLiteral("dialog"));
        root.navigator()->push(below);
        root.navigator()->push(top);
        root.layers()->insert(dialog, Layer::dialogs);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        locale.setLocale(QStringLiteral("uk"));
        for (FormScreen* s : {below, top, dialog})
            QVERIFY2(s->field->placeholderText() == QStringLiteral("Логін"), qPrintable(s->objectName()));
    }

    void refreshIsCoalesced() {
        SimpleLocaleSource locale(QStringLiteral("en"));
        RootView root(locale, QStringLiteral("t"));
        auto* screen = new FormScreen;
        Notifier state;
        // Watching is set up before the screen is shown; each emit of changed asks for a refresh
        // rather than running one.
        screen->watch(&state, &Notifier::changed);
        root.navigator()->reset(screen);
        root.resize(400, 300);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        const int before = screen->refreshCount();
        QTest::keyClicks(screen->field, QStringLiteral("abc"));
        // Five notifications in one turn. The count stays unchanged until the loop runs, then
        // rises by exactly one, and the 20 ms wait shows no late second refresh follows.
        for (int i = 0; i < 5; ++i) emit state.changed();
        QCOMPARE(screen->refreshCount(), before);  // not inside the notifying code
        QTRY_COMPARE(screen->refreshCount(), before + 1);
        QTest::qWait(20);
        QCOMPARE(screen->refreshCount(), before + 1);
        // The refresh left the typed text in place.
        QCOMPARE(screen->field->text(), QStringLiteral("abc"));
        emit state.changed();
        QTRY_COMPARE(screen->refreshCount(), before + 2);
    }

    void navigator() {
        SimpleLocaleSource locale(QStringLiteral("en"));
        RootView root(locale, QStringLiteral("t"));
        Navigator* nav = root.navigator();
        QCOMPARE(Navigator::of(&root), nav);
        // Popping with no screen pushed returns false.
        QVERIFY(!nav->pop());
        // Guarded pointers let the test see when the navigator deletes a screen it removed.
        QPointer<Screen> a = new FormScreen(QStringLiteral("a"));
        QPointer<Screen> b = new FormScreen(QStringLiteral("b"));
        QPointer<Screen> c = new FormScreen(QStringLiteral("c"));
        nav->reset(a);
        nav->push(b);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->current(), b.data());
        QCOMPARE(root.layers()->screenStack()->currentWidget(), b.data());
        QCOMPARE(b->navigator(), nav);
        nav->replace(c);
        QCOMPARE(nav->screens(), (QList<Screen*>{a, c}));
        // The replaced screen is deleted later, not at once, hence the retry.
        QTRY_VERIFY(b.isNull());
        QVERIFY(nav->pop());
        QCOMPARE(nav->current(), a.data());
        // The last screen cannot be popped: pop returns false and the depth stays 1.
        QVERIFY(!nav->pop());
        QCOMPARE(nav->depth(), 1);
        QTRY_VERIFY(c.isNull());
        QPointer<Screen> d = new FormScreen(QStringLiteral("d"));
        nav->push(new FormScreen(QStringLiteral("e")));
        // Reset drops every screen on the stack, here "e" and "a", and leaves only the new one,
        // both in the navigator and in the layer's stacked widget.
        nav->reset(d);
        QCOMPARE(nav->screens(), (QList<Screen*>{d}));
        QTRY_VERIFY(a.isNull());
        QCOMPARE(root.layers()->screenStack()->count(), 1);
    }
};

QTEST_MAIN(TestRootView)
#include "tst_rootview.moc"

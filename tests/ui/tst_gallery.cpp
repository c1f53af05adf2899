// Renders the interface kit in both languages to PNG files in <build>/gallery, to look at: a
// screen with every kit piece, every kind of dialog (the password dialog with its error shown),
// the loading overlay and the four kinds of toast. The screen's controls are reached by Tab in
// their visual order and each has a name for assistive technology.

#include "state/Data.h"
#include "model/FilePathManager.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/AppWindow.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/InputFields.h"
#include "ui/kit/LayerHost.h"
#include "ui/kit/LoadingScreen.h"
#include "ui/kit/LocaleSource.h"
#include "ui/kit/Navigator.h"
#include "ui/kit/RootView.h"
#include "ui/kit/Screen.h"
#include "ui/kit/Toast.h"
#include "ui/shell/PasswordDialog.h"
#include "Gallery.h"
#include "LoopbackAddress.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

using namespace morvel;
using morvel::testbed::Gallery;
using namespace std::chrono_literals;

namespace {

std::optional<QString> imeiCheck(const QString& text) {
    if (text.size() == 15) return std::nullopt;
    return AppLocalizations::current().imeiMustBe15Digits();
}

std::optional<QString> notEmpty(const QString& text) {
    if (!text.isEmpty()) return std::nullopt;
    return AppLocalizations::current().cantBeEmpty();
}

// Every piece of the kit, row by row.
class KitScreen : public Screen {
public:
    // Builds every piece with empty text; refresh() fills in the words, so the constructor only
    // sets fonts, colours, layout and validators.
    KitScreen() {
        setObjectName(QStringLiteral("kitScreen"));
        auto* bar = new QWidget;
        bar->setProperty("role", QStringLiteral("appBar"));
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setFixedHeight(56);
        auto* barRow = new QHBoxLayout(bar);
        menu->setFont(AppTheme::face(FontFace::icons, 24));
        menu->setText(AppTheme::iconText(Icon::menu));
        barTitle->setFont(theme().font(TextStyle::titleLarge));
        // Both bar labels take the scheme's onPrimary colour as their text colour.
        for (QLabel* l : {menu, barTitle}) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, theme().scheme.onPrimary);
            l->setPalette(p);
        }
        barRow->addWidget(menu);
        barRow->addWidget(barTitle);
        barRow->addStretch();

        // The outer column has no margins, so the app bar spans the full width; the padding lives
        // on the body layout inside the scroll area instead.
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(bar);
        auto* body = new QVBoxLayout;
        body->setContentsMargins(32, 16, 32, 16);
        body->setSpacing(12);
        heading->setFont(theme().font(TextStyle::titleMedium));
        body->addWidget(heading);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(16);
        // Empty actions: clicking these buttons does nothing; they are here only to be drawn and
        // reached by Tab.
        back = new IconButtonBackground(35, Icon::close, Action{});
        search = new IconButtonBackground(35, Icon::search, Action{}, QColor(0xDA, 0x1D, 0x3D));
        start = new StartButton(QString(), Action{});
        simple = new SimpleButton(QString(), Action{});
        buttons->addWidget(back);
        buttons->addWidget(search);
        buttons->addWidget(start);
        buttons->addWidget(simple);
        buttons->addStretch();
        body->addLayout(buttons);

        auto* logins = new QHBoxLayout;
        logins->setSpacing(24);
        // Both sign-in fields use notEmpty. Only the password field is validated while building,
        // so one shows the empty-field error and the other shows the plain state.
        login = new StartInputText(nullptr, QString(), false, Icon::search, TextAction{}, notEmpty);
        password = new StartInputText(nullptr, QString(), true, Icon::visibilityOff, TextAction{}, notEmpty);
        password->validate();  // its error shown
        // Aligned to the top so the two fields start on one line even though the password field is
        // taller with its error text.
        logins->addWidget(login, 0, Qt::AlignTop);
        logins->addWidget(password, 0, Qt::AlignTop);
        logins->addStretch();
        body->addLayout(logins);

        auto* compact = new QHBoxLayout;
        compact->setSpacing(16);
        TextInputSettings::Options imei;
        imei.allowedPattern = QStringLiteral("\\d");
        imei.maxLength = 15;
        imei.validator = imeiCheck;
        // "35123" is five characters, short of the 15 that imeiCheck accepts.
        imeiField = new TextInputSettings(imei);
        imeiField->lineEdit()->insert(QStringLiteral("35123"));
        TextInputSettings::Options name;
        name.allowedPattern = QStringLiteral("([a-zA-Z0-9 _]*)");
        name.maxLength = 7;
        name.showCounter = true;
        nameField = new TextInputSettings(name);
        // "FUEL_12" is seven characters, exactly maxLength, so the shown counter sits at its
        // limit.
        nameField->lineEdit()->insert(QStringLiteral("FUEL_12"));
        drop = new DropDownSetting(std::nullopt, 35, QStringLiteral("Value"), {"Value", "Bit"}, TextAction{});
        // Equal stretch factors of 1 let the three compact fields share the row's width evenly.
        compact->addWidget(imeiField, 1);
        compact->addWidget(nameField, 1);
        compact->addWidget(drop, 1);
        body->addLayout(compact);

        error->setProperty("role", QStringLiteral("errorText"));
        body->addWidget(error);
        remember->setChecked(true);
        body->addWidget(remember);
        auto* divider = new QFrame;
        divider->setProperty("role", QStringLiteral("divider"));
        body->addWidget(divider);
        card = new ActionCard(Icon::search, QString(), Action{});
        body->addWidget(card);
        plural->setFont(theme().font(TextStyle::bodyLarge));
        plural->setWordWrap(true);
        body->addWidget(plural);
        body->addStretch();
        // At the window's smallest size the pieces scroll, as a screen's content does.
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("kitScroll"));
        // Without NoFocus the scroll area would itself be a Tab stop, and tabFollowsVisualOrder
        // would fail on a control with no accessible name.
        scroll->setFocusPolicy(Qt::NoFocus);
        // Resizable, so the page takes the viewport's width and the body's trailing stretch keeps
        // the rows at the top when there is room.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget;
        // The body layout goes onto the page only after all its widgets are added; this reparents
        // them under the page inside the scroll area.
        page->setLayout(body);
        scroll->setWidget(page);
        column->addWidget(scroll);
        // Runs last, over every label found recursively, including those inside kit widgets, so no
        // translated text is read as rich text.
        for (QLabel* l : findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
    }

protected:
    // Sets each text from the installed language. The icon-only buttons and the compact fields get
    // accessible names here rather than visible labels, which the Tab test requires to be
    // non-empty.
    void refresh() override {
        const AppLocalizations& t = l10n();
        barTitle->setText(t.loginHeading());
        heading->setText(t.accountHeading().trimmed());
        back->setAccessibleName(t.backButton());
        search->setAccessibleName(t.savedAccountsTooltip());
        start->setLabel(t.logIn());
        simple->setLabel(t.registerButton());
        login->setHintText(t.loginLabel());
        password->setHintText(t.passwordLabel());
        imeiField->lineEdit()->setAccessibleName(t.imeiLabel());
        nameField->lineEdit()->setAccessibleName(t.ipsNameLabel());
        drop->comboBox()->setAccessibleName(t.unitLabel());
        error->setText(t.imeiMustBe15Digits());
        remember->setText(t.rememberMe());
        card->setLabel(t.toolsLabel());
        // Three counts of the same plural message plus a page indicator, so each language's
        // picture shows how it words different quantities.
        plural->setText(t.confirmDeleteSelectedSensors(1) + QLatin1Char('\n') + t.confirmDeleteSelectedSensors(3) +
                        QLatin1Char('\n') + t.confirmDeleteSelectedSensors(5) + QLatin1Char('\n') +
                        t.pageOfTotal(1, 3));
    }

private:
    // Labels created in member initializers exist before the constructor body runs. The other
    // pointers are assigned there, and all of them end up parented through the layouts.
    QLabel* menu = new QLabel;
    QLabel* barTitle = new QLabel;
    QLabel* heading = new QLabel;
    IconButtonBackground* back;
    IconButtonBackground* search;
    StartButton* start;
    SimpleButton* simple;
    StartInputText* login;
    StartInputText* password;
    TextInputSettings* imeiField;
    TextInputSettings* nameField;
    DropDownSetting* drop;
    QLabel* error = new QLabel;
    QCheckBox* remember = new QCheckBox;
    ActionCard* card;
    QLabel* plural = new QLabel;
};

// The controls of a screen that Tab stops at.
QList<QWidget*> tabStops(QWidget* screen) {
    // findChildren searches recursively and in no visual order. A widget counts when its focus
    // policy includes TabFocus (as StrongFocus does) and it is visible and enabled, so the window
    // must be shown first.
    QList<QWidget*> out;
    for (QWidget* w : screen->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) out.append(w);
    return out;
}

// Global coordinates let widgets under different parents be compared. For example, a field inside
// the scrolled page and a button in the bar both map to window-wide positions.
QRect onScreen(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The kit screen in the main window, in a language.
struct KitWindow {
    // Declared first so it is built from the language before the window and root view that use it.
    SimpleLocaleSource locale;
    AppWindow window{appWindowTitle(QStringLiteral("1.0.0"))};
    RootView* root;
    KitScreen* screen = nullptr;

    // The screen is built once the root view has installed the language, as the application's
    // screens are: texts set while building (the password field's error) are in that language.
    explicit KitWindow(const QString& language) : locale(language) {
        root = new RootView(locale, window.windowTitle());
        window.setCentralWidget(root);
        screen = new KitScreen;
        root->navigator()->reset(screen);
        // Shown last, once the screen is in place; each test then waits for the window before
        // saving or sending keys.
        window.show();
    }
};

}  // namespace

// Each test function runs once per row that Gallery::addLanguageRows adds, building a fresh window
// in that language.
class TestGallery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The theme goes on the application once, before any window is built, so every row draws
        // with the same palette and fonts.
        AppTheme::current().apply(*qApp);
        QVERIFY(dir.isValid());
        // Points the executable directory at the temporary folder, so paths built from it land
        // there and not in the build tree.
        FilePathManager::setExecutableDirectory(dir.path());
    }
    void cleanup() {
        // The loading overlay is shared and outlives each row's window, and renderDialogs sets
        // showErrorDialog. Resetting both keeps a failed row from leaking into the next.
        LoadingScreen::shared().hide();
        Data::showErrorDialog = false;
    }

    void render_data() { Gallery::addLanguageRows(); }
    void render() {
        QFETCH(QString, language);
        KitWindow g(language);
        QVERIFY(QTest::qWaitForWindowExposed(&g.window));
        KitScreen* screen = g.screen;
        // QVERIFY inside the lambda returns only from the lambda: a failed save is recorded and
        // the remaining pictures are still attempted.
        const auto save = [&](const QString& name) { QVERIFY(kit.save(g.window, name, language)); };
        save(QStringLiteral("screen"));
        const AppLocalizations& t = AppLocalizations::current();
        LoadingScreen::shared().show(screen, t.pleaseWait());
        save(QStringLiteral("loading"));
        // The same long message twice, to picture how the overlay wraps text.
        LoadingScreen::shared().show(screen, t.sensorDataNotScanned() + QLatin1Char('\n') + t.sensorDataNotScanned());
        save(QStringLiteral("loading_long"));
        // Hidden before the toasts so the overlay does not cover them.
        LoadingScreen::shared().hide();
        const std::pair<ToastType, QString> toasts[] = {
            {ToastType::success, QStringLiteral("success")},
            {ToastType::info, QStringLiteral("info")},
            {ToastType::warning, QStringLiteral("warning")},
            {ToastType::error, QStringLiteral("error")},
        };
        for (const auto& [type, name] : toasts) {
            // The error toast carries a failure message; the other three share one success
            // message, so their pictures differ only by kind.
            showToast(screen, type == ToastType::error ? t.deviceNotConnected() : t.copiedSuccessfully(), type);
            save(QStringLiteral("toast_") + name);
        }
        showToast(screen,
                  t.ensureDeviceOnline() + QLatin1Char(' ') + t.selectFolderHint() + QLatin1Char(' ') +
                      t.needOneDevice(),
                  ToastType::info);
        save(QStringLiteral("toast_long"));
    }

    // Every kind of dialog, each closed again by its first button.
    void renderDialogs_data() { Gallery::addLanguageRows(); }
    // Every dialog is closed before the next opens, so each picture holds one dialog and findChild
    // meets only that dialog's buttons and field.
    void renderDialogs() {
        QFETCH(QString, language);
        KitWindow g(language);
        QVERIFY(QTest::qWaitForWindowExposed(&g.window));
        const AppLocalizations& t = AppLocalizations::current();
        QWidget* screen = g.screen;
        const auto save = [&](const QString& name) { QVERIFY(dialogs.save(g.window, name, language)); };
        const auto closeByButton = [&](const char* name) {
            // Looked up under the root view, which is where the dialog's buttons are found.
            auto* button = g.root->findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(button, name);
            button->click();
            // QTRY_ waits up to its default timeout for the dialog count and the barrier to go,
            // then fails.
            QTRY_COMPARE(AppDialogs::openCount(screen), 0);
            QTRY_VERIFY(!g.root->findChild<QWidget*>(QStringLiteral("appDialogBarrier")));
        };
        AppDialogs::error(screen, t.serverDataProblem(), t.errorTitle());
        save(QStringLiteral("error"));
        // Error and info dialogs close by their primary button; warning, input and the password
        // alert close by the first button, which carries the cancel text passed first.
        closeByButton("appDialogPrimaryButton");
        AppDialogs::info(screen, t.pinSentByEmail(), t.okButton(), t.notificationTitle());
        save(QStringLiteral("info"));
        closeByButton("appDialogPrimaryButton");
        AppDialogs::warning(screen, t.cancelButton(), t.deleteDevice(), t.restartDeviceWarning(),
                            t.restartDeviceQuestion());
        save(QStringLiteral("warning"));
        closeByButton("appDialogFirstButton");
        InputDialogOptions options;
        options.description = t.enterPinFromEmail();
        options.validator = notEmpty;
        AppDialogs::input(screen, t.cancelButton(), t.okButton(), t.enterNewPassword(), dialogIcon::lock,
                          {allowOnly(QStringLiteral("[0-9]"))}, 6, t.passwordRecoveryTitle(), options);
        // Four digits: within the six allowed and matching the digits-only filter.
        QTest::keyClicks(g.root->findChild<QLineEdit*>(QStringLiteral("appDialogInput")), QStringLiteral("1234"));
        save(QStringLiteral("input"));
        closeByButton("appDialogFirstButton");

        Data data(DataEndpoints{{}, {}, testbed::nowhereAddress().toString()});
        // The test expects closing the alert to clear this flag again, which it waits for below.
        Data::showErrorDialog = true;
        showAlertDialog(data, screen, QStringLiteral("COM3"), Command::INFO);
        auto* field = g.root->findChild<QLineEdit*>(QStringLiteral("appDialogInput"));
        QVERIFY(field);
        QTest::keyClick(field, Qt::Key_Return);  // empty: its error is shown
        save(QStringLiteral("password"));
        closeByButton("appDialogFirstButton");
        QTRY_VERIFY(!Data::showErrorDialog);
    }

    // Tab goes through every control of the screen once, row by row and left to right in a row,
    // and each has a name for assistive technology.
    void tabFollowsVisualOrder_data() { Gallery::addLanguageRows(); }
    void tabFollowsVisualOrder() {
        QFETCH(QString, language);
        KitWindow g(language);
        // Waits for activation, not just exposure, because keyboard focus and Tab only move inside
        // the active window.
        QVERIFY(QTest::qWaitForWindowActive(&g.window));
        const QList<QWidget*> stops = tabStops(g.screen);
        // Guards against finding too few stops, for example before the window is laid out, which
        // would let the loops below pass trivially.
        QVERIFY(stops.size() >= 10);
        for (QWidget* w : stops) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
        // From the top left corner of the screen.
        QWidget* first = *std::min_element(stops.begin(), stops.end(), [](QWidget* a, QWidget* b) {
            // Orders by top, then left: a stop at top 60, left 32 comes before one at top 60, left
            // 90.
            const QRect ra = onScreen(a), rb = onScreen(b);
            return std::pair(ra.top(), ra.left()) < std::pair(rb.top(), rb.left());
        });
        first->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited{first};
        for (int i = 1; i < stops.size(); ++i) {
            // Tab goes to whichever widget holds focus now, as a user's key press would.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            // Focus may have left every widget, so a null widget is reported as "none".
            QVERIFY2(stops.contains(now), qPrintable(now ? now->objectName() : QStringLiteral("none")));
            QVERIFY2(!visited.contains(now), qPrintable(now->objectName()));
            const QRect before = onScreen(visited.last()), after = onScreen(now);
            // Rows are judged by overlapping vertical ranges. With before at 100–135 and after at
            // 110–140 they overlap, so after must lie further right; otherwise after must start
            // below 135.
            const bool sameRow = after.top() <= before.bottom() && before.top() <= after.bottom();
            QVERIFY2(sameRow ? after.left() > before.left() : after.top() > before.bottom(),
                     qPrintable(visited.last()->objectName() + QStringLiteral(" -> ") + now->objectName()));
            visited.append(now);
        }
        // Each step adds a distinct member of stops, so equal sizes mean every stop was reached
        // exactly once.
        QCOMPARE(visited.size(), stops.size());
    }

private:
    // These prefixes name the areas under which tst_gallerycoverage looks for the kit and dialog
    // pictures.
    const Gallery kit = Gallery::prefixed({}, QStringLiteral("kit"));
    const Gallery dialogs = Gallery::prefixed({}, QStringLiteral("dialog"));
    // A member, so the folder stays in place for every test and row and is removed with the test
    // object.
    QTemporaryDir dir;
};

// QTEST_MAIN builds the QApplication that the windows, focus and accessibility calls above need.
QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"

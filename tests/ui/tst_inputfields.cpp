// The shared input fields: the allowed-characters filter and the length limit, the counter, the
// always-on check of the compact field, the drop-down's value and pick, and the login field's
// check from the first edit on, and the hints as drawn.

#include "Gallery.h"
#include "Pixels.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/InputFields.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace morvel;
using morvel::testbed::Gallery;

namespace {

// Searches every QLabel below root, not only direct children. It returns true at the first label
// other than except that is visible and has non-empty text. The compact-field test uses it to show
// that a failing check puts no message on screen.
bool hasVisibleText(QWidget* root, QWidget* except = nullptr) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l != except && l->isVisible() && !l->text().isEmpty()) return true;
    return false;
}

// Sums the absolute red, green and blue differences and ignores alpha, so the result runs from 0
// for equal colours to 765 for black against white (3 × 255).
int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The pixels of a region that differ from its background, weighed by how far they differ.
double ink(const QImage& image, const QRect& region, QRgb background) {
    // Each pixel adds its distance divided by 765, a share between 0 and 1. A black pixel on white
    // adds 1, and a pixel equal to the background adds 0. The loops use the inclusive top..bottom
    // and left..right bounds of QRect, so every pixel of the region is counted once.
    double sum = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) sum += distance(image.pixel(x, y), background) / 765.0;
    return sum;
}

// The number of pixels of a region near a colour.
int near(const QImage& image, const QRect& region, QRgb colour) {
    // A pixel counts when its summed RGB distance to colour is under 60. The comparison yields a
    // bool that adds 0 or 1.
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) n += distance(image.pixel(x, y), colour) < 60;
    return n;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot with a _data partner runs once per row of that
// table.
class TestInputFields : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test, so the palettes and scheme colours the tests compare against
    // are those of AppTheme::current().
    void initTestCase() { AppTheme::current().apply(*qApp); }

    // start: the text before; edit: typed (k:) or pasted (p:) at the end.
    void allowedCharactersAndLimit_data() {
        // QFETCH in the test must use these names and types. Rows are pushed in the column order
        // declared here.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("changes");
        // Pasting "123-456 789" keeps only the nine digits. The paste is a single insert, so it is
        // reported once.
        QTest::newRow("digits of a pasted text") << "\\d" << 15 << ""
                                                 << "p:123-456 789"
                                                 << "123456789" << 1;
        // keyClicks sends six separate keys. Only the digits 1, 2 and 3 get through, and each
        // accepted key is one report, hence 3; the refused keys report nothing.
        QTest::newRow("typed non-digits dropped") << "\\d" << 15 << ""
                                                  << "k:1a-2 3"
                                                  << "123" << 3;
        // The start text already holds 15 digits, so a further digit is refused, with no report at
        // all.
        QTest::newRow("16th digit refused") << "\\d" << 15 << "123456789012345"
                                            << "k:6"
                                            << "123456789012345" << 0;
        // Twenty digits are pasted and only the first 15 are kept, still as one report.
        QTest::newRow("long paste cut at the limit") << "\\d" << 15 << ""
                                                     << "p:12345678901234567890"
                                                     << "123456789012345" << 1;
        // Fourteen digits are present. Filtering "5-6-7" leaves "567", and only room for one
        // remains, so just the 5 is added.
        QTest::newRow("paste into a nearly full field") << "\\d" << 15 << "12345678901234"
                                                        << "p:5-6-7"
                                                        << "123456789012345" << 1;
        // Nothing survives the filter, so the text stays "12" and no change is reported.
        QTest::newRow("only non-digits pasted") << "\\d" << 15 << "12"
                                                << "p:ab- "
                                                << "12" << 0;
        // The characters '-', 'é' and '!' fall outside the class and are dropped. The spaces and
        // '_' are kept, so "Fuel-1 é_x!" becomes "Fuel1 _x".
        QTest::newRow("name pattern") << "([a-zA-Z0-9 _]*)" << 20 << ""
                                      << "p:Fuel-1 é_x!"
                                      << "Fuel1 _x" << 1;
        // "[a-z]" does not match 'B', so only a and c are accepted, one report each.
        QTest::newRow("case-sensitive pattern") << "[a-z]" << 10 << ""
                                                << "k:aBc"
                                                << "ac" << 2;
        // "(" is not a valid expression, and with it the field accepts no character.
        QTest::newRow("invalid pattern takes nothing") << "(" << 10 << ""
                                                       << "k:abc"
                                                       << "" << 0;
    }
    // Each row builds a field on a controller that already holds start, appends edit at the end,
    // and then checks the field, the controller and the reports.
    void allowedCharactersAndLimit() {
        QFETCH(QString, pattern);
        QFETCH(int, maxLength);
        QFETCH(QString, start);
        QFETCH(QString, edit);
        QFETCH(QString, expected);
        QFETCH(int, changes);
        TextController controller;
        // The rows with a start text, such as the 16th-digit row, expect the field to begin with
        // the controller's text when it is built.
        controller.setText(start);
        QStringList changed;
        TextInputSettings::Options o;
        o.allowedPattern = pattern;
        o.maxLength = maxLength;
        o.controller = &controller;
        // What a caller reads from the controller when it is told of an edit is the edit itself.
        o.onChanged = [&changed, &controller](const QString& t) {
            changed.append(t);
            QCOMPARE(controller.text(), t);
        };
        TextInputSettings field(o);
        field.show();
        // Waits until the field is on screen before the simulated keys are sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // The inner editor is found by its object name. QVERIFY stops the row if it is missing,
        // before line is dereferenced.
        QLineEdit* line = field.findChild<QLineEdit*>(QStringLiteral("textInputSettingsField"));
        QVERIFY(line);
        line->setFocus();
        // Moves the cursor to the end without selecting, so the keys or the insert append to start
        // instead of replacing it.
        line->end(false);
        // "k:" sends one key event per character, so each accepted key is a separate edit. "p:"
        // inserts the whole string at once, as a paste does.
        if (edit.startsWith(u"k:"))
            QTest::keyClicks(line, edit.mid(2));
        else
            line->insert(edit.mid(2));
        QCOMPARE(line->text(), expected);
        QCOMPARE(controller.text(), expected);
        QCOMPARE(changed.size(), changes);
        // Whenever something was reported, the last report holds the final filtered text.
        if (changes > 0) QCOMPARE(changed.last(), expected);
    }

    // The caller's own text goes through the same filter; only user edits are reported.
    void controllerText() {
        // The field is never shown here; the test drives its line edit directly.
        TextController controller;
        int changes = 0;
        QStringList submitted;
        TextInputSettings::Options o;
        o.allowedPattern = QStringLiteral("\\d");
        o.maxLength = 5;
        o.controller = &controller;
        o.onChanged = [&changes](const QString&) { ++changes; };
        o.onFieldSubmitted = [&submitted](const QString& t) { submitted.append(t); };
        TextInputSettings field(o);
        QLineEdit* line = field.lineEdit();
        // "12a3-456789" loses its non-digits, giving "123456789", and is then cut to the
        // 5-character limit, giving "12345". This text comes from the caller, so changes stays 0.
        controller.setText(QStringLiteral("12a3-456789"));
        QCOMPARE(line->text(), QStringLiteral("12345"));
        QCOMPARE(controller.text(), QStringLiteral("12345"));
        QCOMPARE(changes, 0);
        // Return hands the current text to onFieldSubmitted, once.
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(submitted, QStringList{QStringLiteral("12345")});
        // Backspace is a user edit. It shortens the text to "1234" and is the first and only
        // report.
        QTest::keyClick(line, Qt::Key_Backspace);
        QCOMPARE(controller.text(), QStringLiteral("1234"));
        QCOMPARE(changes, 1);
    }

    // The counter reads "length/maxLength". full is true only when the length equals the limit of
    // 7.
    void counter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("full");
        QTest::newRow("empty") << ""
                               << "0/7" << false;
        QTest::newRow("part") << "abc"
                              << "3/7" << false;
        QTest::newRow("full") << "abcdefg"
                              << "7/7" << true;
    }
    // Types text into a field limited to 7 with the counter on, then checks the counter's label:
    // its text, its weight, its 10-pixel size, its colour and its place.
    void counter() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, full);
        TextInputSettings::Options o;
        o.allowedPattern = QStringLiteral("([a-zA-Z0-9 _]*)");
        o.maxLength = 7;
        o.showCounter = true;
        o.width = 200;
        TextInputSettings field(o);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QTest::keyClicks(field.lineEdit(), text);
        QLabel* counter = field.findChild<QLabel*>(QStringLiteral("textInputSettingsCounter"));
        QVERIFY(counter && counter->isVisible());
        QCOMPARE(counter->text(), shown);
        QCOMPARE(counter->font().bold(), full);
        QCOMPARE(counter->font().pixelSize(), 10);
        const QColor primary = AppTheme::current().scheme.primary;
        // WindowText equals the scheme's primary colour exactly when the text fills the field.
        QCOMPARE(counter->palette().color(QPalette::WindowText) == primary, full);
        // At the right end, 6 from the edge; the text keeps clear of it.
        QCOMPARE(counter->geometry().right() + 1, field.lineEdit()->width() - 6);
        // The right text margin is at least the counter's width plus the 6-pixel gap, so typed
        // text stops before it.
        QVERIFY(field.lineEdit()->textMargins().right() >= counter->width() + 6);
    }

    // As drawn: the counter in the primary colour and bold once the text fills the field, in a
    // light grey and normal weight before.
    void counterAsDrawn_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("full");
        QTest::newRow("part") << "abc" << false;
        QTest::newRow("full") << "abcdefg" << true;
    }
    // Checks the counter as drawn on screen rather than through its label properties: its colour
    // from pixels, and its weight by comparison with reference drawings.
    void counterAsDrawn() {
        QFETCH(QString, text);
        QFETCH(bool, full);
        TextInputSettings::Options o;
        o.allowedPattern = QStringLiteral("([a-zA-Z0-9 _]*)");
        o.maxLength = 7;
        o.showCounter = true;
        o.width = 200;
        TextInputSettings field(o);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // A single insert fills the field. Clearing focus makes the grab show the unfocused look.
        field.lineEdit()->insert(text);
        field.lineEdit()->clearFocus();
        const QImage image = field.grab().toImage();
        const AppTheme& theme = AppTheme::current();
        const QRgb background = theme.scheme.surface.rgb();
        // The counter's geometry is relative to the line edit, so it is moved by the line edit's
        // position into the coordinates of the grabbed field image.
        const QRect region = field.counter()->geometry().translated(field.lineEdit()->pos());
        const QRgb primary = theme.scheme.primary.rgb();
        if (!full) {
            // Before the field is full, no pixel of the counter's region may come within 60 of the
            // primary colour.
            QCOMPARE(near(image, region, primary), 0);
            return;
        }
        // At least 6 pixels must be near primary. On failure, the message gives the actual count.
        QVERIFY2(near(image, region, primary) >= 6, qPrintable(QString::number(near(image, region, primary))));
        // Bold: as much ink as the counter text drawn bold, more than drawn in normal weight.
        auto reference = [&](QFont::Weight weight) {
            QImage r(region.size(), QImage::Format_ARGB32);
            r.fill(background);
            QPainter p(&r);
            QFont f = AppTheme::face(FontFace::medium, 10);
            f.setWeight(weight);
            p.setFont(f);
            p.setPen(theme.scheme.primary);
            p.drawText(r.rect(), Qt::AlignCenter, QStringLiteral("7/7"));
            p.end();
            return ink(r, r.rect(), background);
        };
        const double drawn = ink(image, region, background);
        const double bold = reference(QFont::Bold), normal = reference(QFont::Normal);
        // The drawn counter passes as bold when its ink is closer to the bold reference than to
        // the normal one. The message prints all three values.
        QVERIFY2(std::abs(drawn - bold) < std::abs(drawn - normal),
                 qPrintable(QStringLiteral("%1 drawn, %2 bold, %3 normal").arg(drawn).arg(bold).arg(normal)));
    }

    // As drawn: the login field's icon takes the error colour while the field is in error.
    void loginIconAsDrawn() {
        // The validator fails any text shorter than 3 characters.
        StartInputText field(nullptr, QStringLiteral("Login"), false, Icon::search, TextAction{},
                             [](const QString& t) -> std::optional<QString> {
                                 if (t.size() < 3) return QStringLiteral("Too short");
                                 return std::nullopt;
                             });
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        const QRgb error = AppTheme::current().scheme.error.rgb();
        auto iconPixels = [&] {
            const QImage image = field.grab().toImage();
            // Counts the pixels near the error colour inside the prefix icon's rectangle, moved
            // from line-edit coordinates to field coordinates.
            return near(image, field.prefixIcon()->geometry().translated(field.lineEdit()->pos()), error);
        };
        // Before any edit the icon has no error-coloured pixel, even though the empty text would
        // fail the check.
        QCOMPARE(iconPixels(), 0);
        // "A" has length 1, so the check fails and the icon must show at least 10 error-coloured
        // pixels.
        QTest::keyClick(field.lineEdit(), Qt::Key_A);
        QVERIFY(field.hasError());
        QVERIFY2(iconPixels() >= 10, qPrintable(QString::number(iconPixels())));
        // The text becomes "Abc", of length 3, so the error clears and the icon loses the error
        // colour.
        QTest::keyClicks(field.lineEdit(), QStringLiteral("bc"));
        QCOMPARE(iconPixels(), 0);
    }

    // A field's hint is drawn in the on-surface-variant colour, not in the text colour at half its
    // alpha: the core of its glyphs is that colour, on the login field and on the input dialog's.
    void hintColourAsDrawn_data() {
        QTest::addColumn<bool>("dialogField");
        QTest::newRow("login field") << false;
        QTest::newRow("input dialog field") << true;
    }
    void hintColourAsDrawn() {
        QFETCH(bool, dialogField);
        // owner deletes whichever field was built when the test returns. edit points into it and
        // is used only while owner lives.
        std::unique_ptr<QWidget> owner;
        QLineEdit* edit = nullptr;
        if (dialogField) {
            auto* field = new InputDialogField(QStringLiteral("Password verification"), {}, 7, true, Qt::ImhNone, {});
            owner.reset(field);
            edit = field->field();
        } else {
            auto* field = new StartInputText(nullptr, QStringLiteral("Password verification"), false, Icon::search,
                                             TextAction{}, TextValidator{});
            owner.reset(field);
            edit = field->lineEdit();
        }
        owner->resize(300, 80);
        owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
        // The field is grabbed unfocused, with its text still empty, so the hint is what is drawn.
        edit->clearFocus();
        const QImage image = edit->grab().toImage();
        // Right of the caret's place and of a prefix icon, inside the border.
        const QRect text = edit->rect().adjusted(edit->textMargins().left() + 16, 8, -8, -8);
        // The test treats the first colour from coloursByFrequency in the text area as the
        // background. It treats the colour mostContrasting returns against that background as the
        // hint's glyph core.
        const QColor background = testbed::coloursByFrequency(image, text).first().colour;
        const QColor hint = testbed::mostContrasting(image, text, background);
        const QRgb want = AppTheme::current().scheme.onSurfaceVariant.rgb();
        // The hint passes when its summed RGB distance to onSurfaceVariant is under 40. The
        // message gives both colours by name.
        QVERIFY2(distance(hint.rgb(), want) < 40,
                 qPrintable(QStringLiteral("%1 drawn, %2 wanted").arg(hint.name(), QColor(want).name())));
    }

    // As drawn: the drop-down box keeps its rounded right end; its drop-down part is only a small
    // arrow on the surface, no darker frame.
    void dropDownAsDrawn() {
        // A white, auto-filled page makes anything outside the drop-down's rounded outline read as
        // pure white.
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, Qt::white);
        page.setPalette(pal);
        auto* box = new QVBoxLayout(&page);
        // The 10-pixel margins keep the drop-down off the page edge. Its geometry is relative to
        // the page, which matches the grabbed image.
        box->setContentsMargins(10, 10, 10, 10);
        auto* drop = new DropDownSetting(200, 35, QStringLiteral("Value"), {"Value", "Bit"}, TextAction{}, &page);
        box->addWidget(drop);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage image = page.grab().toImage();
        const ColorScheme& s = AppTheme::current().scheme;
        const QRect r = drop->geometry();
        // The corner outside the rounded end is the page's own white.
        QCOMPARE(image.pixel(r.right(), r.top()), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(r.right(), r.bottom()), qRgb(255, 255, 255));
        // The right end inside the border: the surface, but for the arrow in the middle.
        const QRect end(r.right() - 34, r.top() + 8, 31, r.height() - 16);
        // A 14 by 10 box whose centre sits 16 pixels left of the right edge, at mid-height, where
        // the arrow is expected.
        const QRect arrow(r.right() - 16 - 7, r.center().y() - 5, 14, 10);
        int stray = 0;
        for (int y = end.top(); y <= end.bottom(); ++y)
            for (int x = end.left(); x <= end.right(); ++x)
                if (!arrow.contains(x, y) && distance(image.pixel(x, y), s.surface.rgb()) > 30) ++stray;
        QCOMPARE(stray, 0);
        // The arrow must show at least 8 pixels near onSurfaceVariant.
        QVERIFY(near(image, arrow, s.onSurfaceVariant.rgb()) >= 8);
    }

    // A failing check marks the field at once, before any edit, and shows no line of text.
    void compactFieldCheckedAlways() {
        TextInputSettings::Options o;
        o.allowedPattern = QStringLiteral("\\d");
        o.maxLength = 15;
        // Only a text of exactly 15 characters passes, so the empty field fails as soon as it is
        // built.
        o.validator = [](const QString& t) -> std::optional<QString> {
            if (t.size() != 15) return QStringLiteral("IMEI has 15 digits");
            return std::nullopt;
        };
        TextInputSettings field(o);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // The line edit's "error" property is already true before any edit.
        QCOMPARE(field.lineEdit()->property("error").toBool(), true);
        QCOMPARE(field.errorText(), std::optional<QString>(QStringLiteral("IMEI has 15 digits")));
        // errorText holds the message, yet no label shows any text.
        QVERIFY(!hasVisibleText(&field));
        // Fifteen digits satisfy the check, and both hasError and the property clear.
        field.lineEdit()->insert(QStringLiteral("123456789012345"));
        QVERIFY(!field.hasError());
        QCOMPARE(field.lineEdit()->property("error").toBool(), false);
    }

    void autofocus() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Another line edit is placed first in the window, so focus reaching the field comes from
        // autofocus rather than from being the only editor.
        auto* other = new QLineEdit;
        layout->addWidget(other);
        TextInputSettings::Options o;
        o.allowedPattern = QStringLiteral("\\d");
        o.maxLength = 15;
        o.autofocus = true;
        auto* field = new TextInputSettings(o);
        layout->addWidget(field);
        window.show();
        // Focus is given only to an active window, hence the wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // QTRY_COMPARE keeps retrying for a while, so focus set a little after showing still
        // passes.
        QTRY_COMPARE(QApplication::focusWidget(), field->lineEdit());
    }

    void dropDownValue_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<int>("index");
        // Matching is exact and case-sensitive. With equal items the first one wins, and a value
        // that matches nothing leaves index -1.
        const QStringList items{"Value", "Bit", "Fuel"};
        QTest::newRow("value among the items") << items << std::optional<QString>("Bit") << 1;
        QTest::newRow("none") << items << std::optional<QString>() << -1;
        QTest::newRow("value not among the items") << items << std::optional<QString>("Other") << -1;
        QTest::newRow("case differs") << items << std::optional<QString>("bit") << -1;
        QTest::newRow("equal items: the first") << QStringList{"A", "B", "A"} << std::optional<QString>("A") << 0;
        QTest::newRow("no items") << QStringList{} << std::optional<QString>("A") << -1;
    }
    void dropDownValue() {
        QFETCH(QStringList, items);
        QFETCH(std::optional<QString>, value);
        QFETCH(int, index);
        // std::nullopt is passed where other tests give a width of 200. The height is 35.
        DropDownSetting drop(std::nullopt, 35, value, items, TextAction{});
        QCOMPARE(drop.comboBox()->currentIndex(), index);
        // With no current index the value is empty; otherwise it is the text of the item at that
        // index.
        QCOMPARE(drop.value(), index < 0 ? std::optional<QString>() : std::optional<QString>(items[index]));
        QCOMPARE(drop.items(), items);
        QCOMPARE(drop.height(), 35);
    }

    // Picking an item reports its text; setting the value does not.
    void dropDownPick() {
        QStringList picked;
        DropDownSetting drop(200, 35, QStringLiteral("Value"), {"Value", "Bit", "Fuel"},
                             [&picked](const QString& t) { picked.append(t); });
        drop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&drop));
        // setValue changes the selection but must not call the pick callback.
        drop.setValue(QStringLiteral("Fuel"));
        QVERIFY(picked.isEmpty());
        QComboBox* combo = drop.findChild<QComboBox*>(QStringLiteral("dropDownSettingCombo"));
        // Opens the list, then waits for its view to show before clicking, so the click lands on a
        // laid-out row.
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        const QModelIndex bit = view->model()->index(1, 0);
        // Clicks the centre of row 1, "Bit", in the view's viewport.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(bit).center());
        // The click reports "Bit" once and also makes it the value.
        QCOMPARE(picked, QStringList{QStringLiteral("Bit")});
        QCOMPARE(drop.value(), std::optional<QString>(QStringLiteral("Bit")));
    }

    // No error before the first keystroke; after it, an invalid text shows its message and
    // turns the icon to the error colour; a valid one clears both.
    void loginFieldCheckedFromFirstEdit() {
        TextController controller;
        QStringList submitted;
        StartInputText field(
            &controller, QStringLiteral("Login"), false, Icon::search,
            [&submitted](const QString& t) { submitted.append(t); },
            [](const QString& t) -> std::optional<QString> {
                if (t.size() < 3) return QStringLiteral("Too short");
                return std::nullopt;
            });
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        const QColor error = AppTheme::current().scheme.error;
        QLabel* icon = field.findChild<QLabel*>(QStringLiteral("startInputTextIcon"));
        QLabel* message = field.findChild<QLabel*>(QStringLiteral("startInputTextError"));
        QVERIFY(icon && message);
        // The line edit has a fixed size of 250 by 55.
        QCOMPARE(field.lineEdit()->size(), QSize(250, 55));
        QVERIFY(!field.hasError());
        QVERIFY(!message->isVisible());
        QVERIFY(icon->palette().color(QPalette::WindowText) != error);
        // After a keystroke the text will be "a" followed by the key.
        controller.setText(QStringLiteral("a"));  // the caller's own text: still not checked
        QVERIFY(!field.hasError());
        // Qt::Key_B without Shift types 'b', giving "ab". The text is under 3 characters, so the
        // message, the error and the icon colour all appear.
        QTest::keyClick(field.lineEdit(), Qt::Key_B);
        QCOMPARE(controller.text(), QStringLiteral("ab"));
        QVERIFY(field.hasError());
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("Too short"));
        // The message is set as plain text, so any markup in it shows literally.
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(icon->palette().color(QPalette::WindowText), error);
        // "abc" passes, which hides the message and takes the error colour off the icon.
        QTest::keyClick(field.lineEdit(), Qt::Key_C);
        QVERIFY(!field.hasError());
        QVERIFY(!message->isVisible());
        QVERIFY(icon->palette().color(QPalette::WindowText) != error);
        // Return passes the current text to the submit callback.
        QTest::keyClick(field.lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted, QStringList{QStringLiteral("abc")});
        // Checked from now on, also for the caller's own text.
        controller.setText(QString());
        // An empty text set by the caller is now checked and fails.
        QVERIFY(field.hasError());
    }

    // validate() runs the check without any edit, returns false for the empty text and stores the
    // message. Passing true for the obscure flag starts the field in password echo mode, and the
    // label doubles as the placeholder.
    void loginFieldValidateOnSubmit() {
        StartInputText field(nullptr, QStringLiteral("Password"), true, Icon::visibilityOff, TextAction{},
                             [](const QString& t) -> std::optional<QString> {
                                 if (t.isEmpty()) return QStringLiteral("Can't be empty");
                                 return std::nullopt;
                             });
        QVERIFY(!field.hasError());
        QVERIFY(!field.validate());
        QCOMPARE(field.errorText(), std::optional<QString>(QStringLiteral("Can't be empty")));
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
        field.setObscureText(false);
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(field.lineEdit()->placeholderText(), QStringLiteral("Password"));
    }

    // The first value is the controller's text when the field is built.
    void loginFieldFirstValue() {
        // The controller holds "saved" before the field exists. The first key then appends to it,
        // so the cursor starts after the text.
        TextController controller;
        controller.setText(QStringLiteral("saved"));
        StartInputText field(&controller, QString(), false, Icon::search, TextAction{}, TextValidator{});
        QCOMPARE(field.lineEdit()->text(), QStringLiteral("saved"));
        QTest::keyClick(field.lineEdit(), Qt::Key_X);
        QCOMPARE(controller.text(), QStringLiteral("savedx"));
    }

    // Renders the buttons and fields in both languages to <build>/gallery, to look at.
    void render_data() { Gallery::addLanguageRows(); }
    // Installs the language of the row, builds a page of the kit's controls, and saves its picture
    // through Gallery. English is installed again at the end.
    void render() {
        QFETCH(QString, language);
        AppLocalizations::install(language);
        const AppLocalizations& t = AppLocalizations::current();
        QWidget page;
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        auto* row = new QHBoxLayout;
        // Every control is named for screen readers, as on the application's screens.
        auto* close = new IconButtonBackground(35, Icon::close, Action{});
        close->setAccessibleName(t.backButton());
        // Passes an explicit red colour to IconButtonBackground.
        auto* search = new IconButtonBackground(35, Icon::search, Action{}, QColor(0xDA, 0x1D, 0x3D));
        search->setAccessibleName(t.savedAccountsTooltip());
        row->addWidget(close);
        row->addWidget(search);
        row->addStretch();
        column->addLayout(row);
        column->addWidget(new StartButton(t.loginLabel(), Action{}));
        column->addWidget(new SimpleButton(t.registerButton(), Action{}));
        auto* card = new ActionCard(Icon::search, t.toolsLabel(), Action{});
        column->addWidget(card);
        TextInputSettings::Options imei;
        imei.allowedPattern = QStringLiteral("\\d");
        imei.maxLength = 15;
        imei.height = 35;
        // Only 15 characters pass, and "35123" has 5, so the picture shows the IMEI field in its
        // error state.
        imei.validator = [](const QString& s) -> std::optional<QString> {
            if (s.size() == 15) return std::nullopt;
            return QStringLiteral("x");
        };
        auto* imeiField = new TextInputSettings(imei);
        imeiField->lineEdit()->insert(QStringLiteral("35123"));
        imeiField->lineEdit()->setAccessibleName(t.imeiLabel());
        column->addWidget(imeiField);
        TextInputSettings::Options name;
        name.allowedPattern = QStringLiteral("([a-zA-Z0-9 _]*)");
        name.maxLength = 7;
        name.showCounter = true;
        auto* nameField = new TextInputSettings(name);
        // "FUEL_12" is 7 characters, the limit, so the counter is drawn full.
        nameField->lineEdit()->insert(QStringLiteral("FUEL_12"));
        nameField->lineEdit()->setAccessibleName(t.ipsNameLabel());
        column->addWidget(nameField);
        auto* drop = new DropDownSetting(std::nullopt, 35, QStringLiteral("Value"), {"Value", "Bit"}, TextAction{});
        drop->comboBox()->setAccessibleName(t.unitLabel());
        column->addWidget(drop);
        column->addWidget(
            new StartInputText(nullptr, t.loginLabel(), false, Icon::search, TextAction{}, TextValidator{}));
        auto* password = new StartInputText(nullptr, t.passwordLabel(), true, Icon::visibilityOff, TextAction{},
                                            [&t](const QString& s) -> std::optional<QString> {
                                                if (s.isEmpty()) return t.cantBeEmpty();
                                                return std::nullopt;
                                            });
        // Checks the still-empty password at once, so its message appears in the picture.
        password->validate();
        column->addWidget(password);
        column->addStretch();
        page.resize(420, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Gallery::save returns whether the picture was stored, and QVERIFY fails the row
        // otherwise.
        QVERIFY(Gallery().save(page, QStringLiteral("inputs"), language));
        AppLocalizations::install(QStringLiteral("en"));
    }
};

// QTEST_MAIN supplies main, creating the application and running every test slot. The .moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestInputFields)
#include "tst_inputfields.moc"

// The main window's title and sizes, and the theme: status colours, the standard scheme and its
// fixed colour roles, the text styles and the bundled fonts.

#include "ui/kit/AppTheme.h"
#include "ui/kit/AppWindow.h"
#include "BuildSettings.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QScreen>
#include <QTest>

#include <map>

using namespace morvel;

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    // The bundled fonts must load before any slot runs: textStyles expects Roboto to resolve and
    // iconFontHoldsTheGlyphs expects the icon face, so a failed load stops the whole run here.
    void initTestCase() { QVERIFY(AppTheme::loadFonts()); }

    void titleAndSizes() {
        const QString title = appWindowTitle(QString::fromLatin1(build::kAppVersion));
        QCOMPARE(title, QStringLiteral("Pavrin Morvel v") + QString::fromLatin1(build::kAppVersion));
        // The version is joined straight after the "v", with no separating space.
        QVERIFY(!title.contains(QStringLiteral("v ")));
        AppWindow window(title);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), title);
        // A new window opens at 1280 by 740, with 940 by 510 as its floor.
        QCOMPARE(window.size(), QSize(1280, 740));
        QCOMPARE(window.minimumSize(), QSize(940, 510));
        const QRect available = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        // Gives how far the frame sits from where a centred frame would start, clamped to the
        // available edge. For example, with an available left of 0 and width 1920, a 1280-wide
        // frame should start at 320, so a frame at 320 gives 0.
        auto centred = [](int start, int length, int availStart, int availLength) {
            return std::max(availStart, availStart + (availLength - length) / 2) - start;
        };
        QVERIFY(qAbs(centred(frame.left(), frame.width(), available.left(), available.width())) <= 1);
        QVERIFY(qAbs(centred(frame.top(), frame.height(), available.top(), available.height())) <= 1);
        // A resize below the minimum is clamped to it rather than taken as asked.
        window.resize(600, 300);
        QCOMPARE(window.size(), QSize(940, 510));
    }

    void statusColours_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QList<QRgb>>("expected");
        QTest::newRow("light") << false << QList<QRgb>{0xFF10B981, 0xFFFB923C, 0xFFDA1D3D, 0xFF4BAEDC};
        QTest::newRow("dark") << true << QList<QRgb>{0xFF64D491, 0xFFFFBD59, 0xFFFF8794, 0xFF72C9EF};
    }
    void statusColours() {
        QFETCH(bool, dark);
        QFETCH(QList<QRgb>, expected);
        const AppTheme& theme = dark ? AppTheme::dark() : AppTheme::light();
        const AppStatusColors c = AppStatusColors::of(&theme);
        QCOMPARE((QList<QRgb>{c.success.rgba(), c.warning.rgba(), c.error.rgba(), c.info.rgba()}), expected);
        // The scheme's error role is the same colour as the status error, the third entry.
        QCOMPARE(theme.scheme.error.rgba(), expected[2]);
    }

    void themeWithoutStatusColoursReadsLight() {
        // Built dark, yet with its status colours reset it must still read the light set, the same
        // as a null theme does.
        AppTheme bare = AppTheme::build(Brightness::dark);
        bare.statusColors.reset();
        QCOMPARE(AppStatusColors::of(&bare), AppStatusColors::light());
        QCOMPARE(AppStatusColors::of(nullptr), AppStatusColors::light());
    }

    void lerp() {
        const AppStatusColors a = AppStatusColors::light(), b = AppStatusColors::dark();
        // With no other set, lerp returns the set unchanged whatever the fraction.
        QCOMPARE(a.lerp(nullptr, 0.5), a);
        QCOMPARE(a.lerp(&b, 0.0), a);
        QCOMPARE(a.lerp(&b, 1.0), b);
        const QColor mid = a.lerp(&b, 0.5).success;
        // Each channel of the midpoint is the mean of both ends within one step of rounding. For
        // red, (0x10 + 0x64) / 2 = (16 + 100) / 2 = 58.
        QVERIFY(qAbs(mid.red() - (0x10 + 0x64) / 2) <= 1);
        QVERIFY(qAbs(mid.green() - (0xB9 + 0xD4) / 2) <= 1);
        QVERIFY(qAbs(mid.blue() - (0x81 + 0x91) / 2) <= 1);
    }

    void fixedRoles() {
        // These roles are fixed values, not the seed's generated tones. At start the current theme
        // is the light one.
        QCOMPARE(AppTheme::light().scheme.primary.rgba(), 0xFF4BAEDCu);
        QCOMPARE(AppTheme::dark().scheme.primary.rgba(), 0xFF1C7FA8u);
        QCOMPARE(AppTheme::light().scheme.primaryContainer.rgba(), 0xFFF5F7FBu);
        QCOMPARE(AppTheme::dark().scheme.primaryContainer.rgba(), 0xFF121010u);
        QCOMPARE(AppTheme::light().scheme.onPrimary.rgba(), 0xFFFFFFFFu);
        QCOMPARE(AppTheme::current().brightness, Brightness::light);
    }

    // The scheme is the standard tonal-spot scheme of the seed; the fixed roles above sit on top.
    void standardScheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QRgb>("expected");
        // One row holds a role's expected colour for both brightnesses.
        struct Row {
            const char* role;
            QRgb light, dark;
        };
        for (const Row& r :
             {Row{"onSurfaceVariant", 0xFF40484D, 0xFFC0C7CD}, Row{"outline", 0xFF71787D, 0xFF8A9297},
              Row{"surface", 0xFFF6FAFE, 0xFF0F1417}, Row{"onSurface", 0xFF171C1F, 0xFFDFE3E7},
              Row{"surfaceContainerLowest", 0xFFFFFFFF, 0xFF0A0F12}, Row{"surfaceContainerLow", 0xFFF0F4F8, 0xFF171C1F},
              Row{"surfaceContainerHigh", 0xFFE5E9ED, 0xFF262B2E}}) {
            // Each role yields two data rows, named for example "light outline" and "dark
            // outline".
            QTest::addRow("light %s", r.role) << false << QString::fromLatin1(r.role) << r.light;
            QTest::addRow("dark %s", r.role) << true << QString::fromLatin1(r.role) << r.dark;
        }
    }
    void standardScheme() {
        QFETCH(bool, dark);
        QFETCH(QString, role);
        QFETCH(QRgb, expected);
        // Maps a row's role name to its member, so one slot can check any role. Every name used in
        // the data must appear here, since at() throws for a missing one.
        const std::map<QString, QColor ColorScheme::*> roles{
            {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
            {"outline", &ColorScheme::outline},
            {"surface", &ColorScheme::surface},
            {"onSurface", &ColorScheme::onSurface},
            {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
            {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
            {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
        };
        const AppTheme& theme = dark ? AppTheme::dark() : AppTheme::light();
        QCOMPARE((theme.scheme.*roles.at(role)).rgba(), expected);
    }

    // Every role of the scheme is filled from the table: a role added to the scheme without a row
    // in the table stays an invalid colour.
    void everyRoleIsFilled() {
        // The walk below reads the scheme as a run of QColor fields, so its size must be a whole
        // multiple of a QColor.
        static_assert(sizeof(ColorScheme) % sizeof(QColor) == 0);
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const ColorScheme scheme = ColorScheme::standard(b);
            const auto* roles = reinterpret_cast<const QColor*>(&scheme);
            // Every role must be a valid, fully opaque colour. A failure reports the field's index
            // in declaration order.
            for (size_t i = 0; i < sizeof(ColorScheme) / sizeof(QColor); ++i)
                QVERIFY2(roles[i].isValid() && roles[i].alpha() == 255, qPrintable(QString::number(i)));
        }
    }

    // What the window paints follows from the scheme: its background is the surface colour.
    void windowPaintsTheSurface() {
        QWidget w;
        w.setPalette(AppTheme::light().palette());
        // With the background auto-filled, the widget is painted in the palette's window colour,
        // which must be the light surface 0xFFF6FAFE.
        w.setAutoFillBackground(true);
        w.resize(40, 30);
        const QImage image = w.grab().toImage();
        QCOMPARE(image.pixelColor(20, 15).rgba(), 0xFFF6FAFEu);
    }

    void textStyles_data() {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        // Each style fixes a pixel size and a weight. Two of them, titleLarge and bodySmall, use
        // the light weight.
        QTest::newRow("titleLarge") << TextStyle::titleLarge << 22 << int(QFont::Light);
        QTest::newRow("titleMedium") << TextStyle::titleMedium << 20 << int(QFont::Normal);
        QTest::newRow("bodyLarge") << TextStyle::bodyLarge << 16 << int(QFont::Normal);
        QTest::newRow("labelLarge") << TextStyle::labelLarge << 15 << int(QFont::Medium);
        QTest::newRow("bodySmall") << TextStyle::bodySmall << 13 << int(QFont::Light);
    }
    void textStyles() {
        QFETCH(TextStyle, style);
        QFETCH(int, size);
        QFETCH(int, weight);
        const QFont f = AppTheme::light().font(style);
        QCOMPARE(f.pixelSize(), size);
        QCOMPARE(int(f.weight()), weight);
        // QFontInfo reports the family actually matched, so this proves Roboto was found, not
        // merely requested.
        const QFontInfo info(f);
        QCOMPARE(info.family(), QStringLiteral("Roboto"));
        // Every text style draws in the onSurface colour.
        QCOMPARE(AppTheme::light().textColor(style), AppTheme::light().scheme.onSurface);
    }

    void iconFontHoldsTheGlyphs() {
        // The icon face is opened at 24 pixels to read which characters it covers.
        const QRawFont raw = QRawFont::fromFont(AppTheme::face(FontFace::icons, 24));
        QVERIFY(raw.isValid());
        QCOMPARE(raw.familyName(), QStringLiteral("Material Icons"));
        // The first character of each icon's text must be covered by the face. A failure names the
        // icon by its enum value.
        for (Icon icon : {Icon::check, Icon::infoOutline, Icon::warningRounded, Icon::close, Icon::menu, Icon::copy})
            QVERIFY2(raw.supportsCharacter(AppTheme::iconText(icon).at(0)), qPrintable(QString::number(int(icon))));
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"

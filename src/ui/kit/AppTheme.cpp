#include "AppTheme.h"

#include "AppStyle.h"
#include "Decorative.h"
#include "model/Log.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QResource>

#include <algorithm>
#include <cmath>

namespace morvel {

namespace {

// One role of the scheme table: the field it fills and its colour in the light and dark scheme.
struct SchemeRole {
    QColor ColorScheme::*role;
    QRgb light, dark;
};

#include "SchemeTable.inc"

static_assert(kSchemeSeed == AppTheme::kSeed, "the scheme table was written for another seed colour");

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// `over` laid at `amount` (0..1) over `under`, as one opaque colour.
QColor blend(const QColor& under, const QColor& over, double amount) {
    auto ch = [amount](int a, int b) { return int(a + (b - a) * amount + 0.5); };
    return QColor(ch(under.red(), over.red()), ch(under.green(), over.green()), ch(under.blue(), over.blue()));
}

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

struct BundledFamilies {
    QString roboto = QStringLiteral("Roboto");
    QString icons = QStringLiteral("Material Icons");
};

BundledFamilies& families() {
    static BundledFamilies f;
    return f;
}

}  // namespace

// --- status colours ---

AppStatusColors AppStatusColors::light() {
    return {QColor::fromRgba(0xFF10B981), QColor::fromRgba(0xFFFB923C), QColor::fromRgba(0xFFDA1D3D),
            QColor::fromRgba(0xFF4BAEDC)};
}

AppStatusColors AppStatusColors::dark() {
    return {QColor::fromRgba(0xFF64D491), QColor::fromRgba(0xFFFFBD59), QColor::fromRgba(0xFFFF8794),
            QColor::fromRgba(0xFF72C9EF)};
}

AppStatusColors AppStatusColors::of(const AppTheme* theme) {
    if (theme && theme->statusColors) return *theme->statusColors;
    return light();
}

AppStatusColors AppStatusColors::lerp(const AppStatusColors* other, double t) const {
    if (!other) return *this;
    auto mix = [t](const QColor& a, const QColor& b) {
        auto ch = [t](float x, float y) { return x + (y - x) * float(t); };
        return QColor::fromRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()),
                                ch(a.alphaF(), b.alphaF()));
    };
    return {mix(success, other->success), mix(warning, other->warning), mix(error, other->error),
            mix(info, other->info)};
}

// --- scheme ---

ColorScheme ColorScheme::standard(Brightness brightness) {
    ColorScheme c;
    for (const SchemeRole& r : kSchemeRoles)
        c.*r.role = QColor::fromRgba(brightness == Brightness::light ? r.light : r.dark);
    return c;
}

// --- theme ---

AppTheme AppTheme::build(Brightness brightness) {
    const bool light = brightness == Brightness::light;
    AppTheme t;
    t.brightness = brightness;
    t.statusColors = light ? AppStatusColors::light() : AppStatusColors::dark();
    t.scheme = ColorScheme::standard(brightness);
    // Fixed roles: the error colour is the status error; the containers, the primary tone and
    // the white text on primary are the application's own.
    t.scheme.error = t.statusColors->error;
    t.scheme.primaryContainer = QColor::fromRgba(light ? 0xFFF5F7FB : 0xFF121010);
    t.scheme.onPrimary = QColor(Qt::white);
    t.scheme.primary = QColor::fromRgba(light ? 0xFF4BAEDC : 0xFF1C7FA8);

    t.dividerThemeColor = light ? QColor::fromRgba(0x329E9E9E) : QColor::fromRgba(0xFFE8ECEF);
    t.dividerColor = t.scheme.outline;
    t.switchThumbOn = t.scheme.primary;
    t.switchThumbOff = QColor::fromRgba(0xFFBDBDBD);
    t.switchTrackOn = withAlpha(t.scheme.primary, 60);
    t.switchTrackOff = QColor::fromRgba(0xFFE0E0E0);
    // The one colour of a selected or ticked row: opaque, so that it reads the same on any row
    // (plain or striped) and stands apart from the surface.
    t.tableRowSelected = blend(t.scheme.surface, t.scheme.primary, light ? 0.22 : 0.3);
    t.tableRowHovered = withAlpha(t.scheme.primary, light ? 24 : 36);
    t.checkBoxOverlay = withAlpha(t.scheme.primary, light ? 32 : 56);
    t.selection = withAlpha(t.scheme.primary, light ? 64 : 92);
    // Dark enough to stand out on the primary fill of a button as well as on the surface.
    t.focusRing = light ? t.scheme.primary.darker(190) : t.scheme.primary.lighter(190);
    // The handle in the outline role on a groove of the highest surface container (3.7:1 light,
    // 4.5:1 dark); the scheme's surface-variant handle of old stood at 1.2:1.
    t.scrollGroove = t.scheme.surfaceContainerHigh;
    t.scrollHandle = readableFill(t.scheme.outline, t.scrollGroove, 3.2);
    t.scrollHandleActive = t.scheme.onSurfaceVariant;
    return t;
}

const AppTheme& AppTheme::light() {
    static const AppTheme theme = build(Brightness::light);
    return theme;
}

const AppTheme& AppTheme::dark() {
    static const AppTheme theme = build(Brightness::dark);
    return theme;
}

int AppTheme::fittedPixelSize(FontFace face, const QStringList& texts, int width, int largest, int smallest) {
    for (int size = largest; size > smallest; --size) {
        const QFontMetrics fm(AppTheme::face(face, size));
        if (std::all_of(texts.begin(), texts.end(), [&](const QString& t) { return fm.horizontalAdvance(t) <= width; }))
            return size;
    }
    return smallest;
}

QFont AppTheme::face(FontFace face, int pixelSize) {
    QFont f(face == FontFace::icons ? families().icons : families().roboto);
    f.setPixelSize(std::max(1, pixelSize));
    switch (face) {
    case FontFace::light:
        f.setWeight(QFont::Light);
        break;
    case FontFace::medium:
        f.setWeight(QFont::Medium);
        break;
    case FontFace::regular:
    case FontFace::icons:
        f.setWeight(QFont::Normal);
        break;
    }
    if (face == FontFace::icons) f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QFont AppTheme::font(TextStyle style) const {
    switch (style) {
    case TextStyle::displayLarge:
        return face(FontFace::regular, 57);
    case TextStyle::displayMedium:
        return face(FontFace::regular, 45);
    case TextStyle::displaySmall:
        return face(FontFace::regular, 36);
    case TextStyle::headlineLarge:
        return face(FontFace::regular, 32);
    case TextStyle::headlineMedium:
        return face(FontFace::regular, 28);
    case TextStyle::headlineSmall:
        return face(FontFace::regular, 24);
    case TextStyle::titleLarge:
        return face(FontFace::light, 22);
    case TextStyle::titleMedium:
        return face(FontFace::regular, 20);
    case TextStyle::titleSmall:
        return face(FontFace::medium, 14);
    case TextStyle::labelLarge:
        return face(FontFace::medium, 15);
    case TextStyle::labelMedium:
        return face(FontFace::medium, 12);
    case TextStyle::labelSmall:
        return face(FontFace::medium, 11);
    case TextStyle::bodyLarge:
        return face(FontFace::regular, 16);
    case TextStyle::bodyMedium:
        return face(FontFace::regular, 14);
    case TextStyle::bodySmall:
        return face(FontFace::light, 13);
    }
    return face(FontFace::regular, 14);
}

QColor AppTheme::textColor(TextStyle) const { return scheme.onSurface; }

namespace {

double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

}  // namespace

double AppTheme::contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor AppTheme::readableFill(const QColor& fill, const QColor& text, double ratio) {
    if (contrastRatio(fill, text) >= ratio) return fill;
    // Away from the text: darker under a light text, lighter under a dark one.
    const bool darken = luminance(text) > luminance(fill) || luminance(text) > 0.5;
    float h, s, l, a;
    fill.getHslF(&h, &s, &l, &a);
    QColor out = fill;
    for (int step = 1; step <= 100; ++step) {
        const float lightness = std::clamp(darken ? l - step * 0.01f : l + step * 0.01f, 0.0f, 1.0f);
        out = QColor::fromHslF(h, s, lightness, a);
        if (contrastRatio(out, text) >= ratio) break;
    }
    return out.toRgb();
}

QString AppTheme::iconText(Icon icon) { return glyph::text(static_cast<char16_t>(icon)); }

QPalette AppTheme::palette() const {
    const ColorScheme& s = scheme;
    QPalette p;
    p.setColor(QPalette::Window, s.surface);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surface);
    p.setColor(QPalette::AlternateBase, s.surfaceVariant);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, s.primary);
    p.setColor(QPalette::ButtonText, s.onPrimary);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Highlight, selection);
    p.setColor(QPalette::HighlightedText, s.onSurface);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::LinkVisited, s.primary);
    p.setColor(QPalette::Light, s.surface.lighter(110));
    p.setColor(QPalette::Midlight, s.surfaceVariant);
    p.setColor(QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Shadow, s.shadow);
    const QColor disabledText = withAlpha(s.onSurface, 97);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, withAlpha(s.onSurface, 31));
    return p;
}

QString AppTheme::styleSheet() const {
    const ColorScheme& s = scheme;
    const QString family = families().roboto;
    QString out;
    auto rule = [&out](const QString& r) { out += r + QLatin1Char('\n'); };
    // Raised buttons.
    // A transparent border keeps the place of the focus ring, so that the label does not move.
    rule(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 2px solid transparent;"
                        " border-radius: 7px; outline: none; padding: 4px 16px; font-family: \"%3\";"
                        " font-weight: 500; font-size: 22px; }")
             .arg(css(s.primary), css(s.onPrimary), family));
    rule(QStringLiteral("QPushButton:hover { background-color: %1; }").arg(css(s.primary.lighter(108))));
    rule(QStringLiteral("QPushButton:pressed { background-color: %1; }").arg(css(s.primary.darker(110))));
    rule(QStringLiteral("QPushButton:disabled { background-color: %1; color: %2; }")
             .arg(css(withAlpha(s.onSurface, 31)), css(withAlpha(s.onSurface, 97))));
    // Text buttons.
    rule(QStringLiteral("QPushButton[buttonStyle=\"text\"] { background-color: transparent; color: %1;"
                        " border-radius: 8px; padding: 4px 10px; font-size: 16px; }")
             .arg(css(s.primary)));
    rule(QStringLiteral("QPushButton[buttonStyle=\"text\"]:hover { background-color: %1; }")
             .arg(css(withAlpha(s.primary, 20))));
    rule(QStringLiteral("QPushButton[buttonStyle=\"text\"]:pressed { background-color: %1; }")
             .arg(css(withAlpha(s.primary, 31))));
    rule(QStringLiteral("QPushButton[buttonStyle=\"text\"]:disabled { background-color: transparent; color: %1; }")
             .arg(css(withAlpha(s.onSurface, 97))));
    // The focus ring of every push button.
    rule(QStringLiteral("QPushButton:focus { border: 2px solid %1; }").arg(css(focusRing)));
    // Input fields: filled with the surface, outlined, primary and 2 wide when focused.
    const QString inputs = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox");
    rule(QStringLiteral("%1 { background-color: %2; border: 1px solid %4; border-radius: 8px;"
                        " padding: 0px 5px; font-size: 16px; selection-background-color: %5; selection-color: %3; }")
             .arg(inputs, css(s.surface), css(s.onSurface), css(s.outline), css(selection)));
    // A line edit takes its text colour from the palette: a colour given here would also draw its
    // hint, in that colour at half its alpha, where the hint is the on-surface-variant colour.
    rule(QStringLiteral("QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox { color: %1; }").arg(css(s.onSurface)));
    rule(
        QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus"
                       " { border: 2px solid %1; padding: 0px 4px; }")
            .arg(css(s.primary)));
    rule(QStringLiteral("QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], QComboBox[error=\"true\"]"
                        " { border: 1px solid %1; padding: 0px 5px; }")
             .arg(css(s.error)));
    rule(QStringLiteral(
             "QLineEdit[error=\"true\"]:focus, QPlainTextEdit[error=\"true\"]:focus, QComboBox[error=\"true\"]:focus"
             " { border: 2px solid %1; padding: 0px 4px; }")
             .arg(css(s.error)));
    rule(QStringLiteral("QLabel[role=\"errorText\"] { color: %1; }").arg(css(s.error)));
    // Drop-down menus and menus on the surface.
    rule(QStringLiteral("QComboBox QAbstractItemView, QMenu { background-color: %1; color: %2;"
                        " selection-background-color: %3; selection-color: %2; }")
             .arg(css(s.surface), css(s.onSurface), css(tableRowSelected)));
    // Dialogs on the primary container.
    rule(QStringLiteral("QDialog { background-color: %1; }").arg(css(s.primaryContainer)));
    // Tooltips in the inverse surface.
    rule(QStringLiteral("QToolTip { background-color: %1; color: %2; border: none; border-radius: 6px;"
                        " padding: 4px 8px; font-family: \"%3\"; font-weight: 300; font-size: 13px; }")
             .arg(css(s.inverseSurface), css(s.onInverseSurface), family));
    // Tables: selected and hovered rows in primary.
    rule(QStringLiteral("QTableView, QTreeView, QListView { selection-background-color: %1; selection-color: %2; }")
             .arg(css(tableRowSelected), css(s.onSurface)));
    rule(
        QStringLiteral("QTableView::item:hover, QTreeView::item:hover, QListView::item:hover { background-color: %1; }")
            .arg(css(tableRowHovered)));
    // One look for the headers of every table: the surface container with the surface's
    // variant text (8:1), bold, flat.
    rule(QStringLiteral("QHeaderView { background-color: %1; border: none; }"
                        " QHeaderView::section { background-color: %1; color: %2; border: none;"
                        " border-bottom: 1px solid %3; padding: 0px 8px; font-family: \"%4\"; font-weight: bold;"
                        " font-size: 14px; min-height: 36px; }")
             .arg(css(s.surfaceContainer), css(s.onSurfaceVariant), css(s.outlineVariant), family));
    // App bars and dividers.
    rule(QStringLiteral("QWidget[role=\"appBar\"] { background-color: %1; color: %2; }")
             .arg(css(s.primary), css(s.onPrimary)));
    rule(QStringLiteral(
             "QFrame[role=\"divider\"] { background-color: %1; border: none; max-height: 1px; min-height: 1px; }")
             .arg(css(dividerThemeColor)));
    out += scrollBarRules();
    return out;
}

QString AppTheme::scrollBarRules() const {
    // Thin and rounded: a groove with a handle as wide as itself, no arrow buttons.
    const int extent = kScrollBarExtent, radius = kScrollBarExtent / 2;
    QString out;
    auto rule = [&out](const QString& r) { out += r + QLatin1Char('\n'); };
    rule(QStringLiteral("QScrollBar:vertical { width: %1px; margin: 0px; border: none; border-radius: %2px;"
                        " background: %3; }"
                        " QScrollBar:horizontal { height: %1px; margin: 0px; border: none; border-radius: %2px;"
                        " background: %3; }")
             .arg(extent)
             .arg(radius)
             .arg(css(scrollGroove)));
    rule(QStringLiteral("QScrollBar::handle:vertical { background: %1; border: none; border-radius: %2px;"
                        " min-height: 32px; }"
                        " QScrollBar::handle:horizontal { background: %1; border: none; border-radius: %2px;"
                        " min-width: 32px; }")
             .arg(css(scrollHandle))
             .arg(radius));
    rule(QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %1; }")
             .arg(css(scrollHandleActive)));
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none;"
                        " background: none; }"
                        " QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
                        " QScrollBar::up-arrow, QScrollBar::down-arrow, QScrollBar::left-arrow,"
                        " QScrollBar::right-arrow { width: 0px; height: 0px; background: none; }"));
    return out;
}

namespace {

// Registers one bundled font. An uncompressed resource is handed over in place (it lies in the
// executable's mapped data for the whole run), so neither the registration nor the font engines
// later opened on it copy the file.
int addBundledFont(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size()));
    return QFontDatabase::addApplicationFont(path);
}

}  // namespace

bool AppTheme::loadFonts() {
    static const bool loaded = [] {
        // The system's fonts are listed first, so that a bundled font registered after them takes
        // the place of a system font of the same family and style: the bundled faces are the ones
        // drawn, and a system copy (such as the icon font as a WOFF2 file, which is decompressed
        // when it is opened) is never opened.
        (void)QFontDatabase::families();
        bool ok = true;
        for (const char* name : {"Roboto-Regular.ttf", "Roboto-Light.ttf", "Roboto-Medium.ttf"}) {
            const int id = addBundledFont(QStringLiteral(":/kit/") + QLatin1String(name));
            if (id < 0) {
                log(QStringLiteral("The bundled font %1 could not be loaded").arg(QLatin1String(name)));
                ok = false;
            } else if (const QStringList f = QFontDatabase::applicationFontFamilies(id); !f.isEmpty()) {
                families().roboto = f.first();
            }
        }
        const int icons = addBundledFont(QStringLiteral(":/kit/MaterialIcons-Regular.ttf"));
        if (icons < 0) {
            log(QStringLiteral("The bundled icon font could not be loaded"));
            ok = false;
        } else if (const QStringList f = QFontDatabase::applicationFontFamilies(icons); !f.isEmpty()) {
            families().icons = f.first();
        }
        return ok;
    }();
    return loaded;
}

void AppTheme::apply(QApplication& app) const {
    loadFonts();
    app.setStyle(new AppStyle(*this));
    app.setPalette(palette());
    app.setFont(font(TextStyle::bodyMedium));
    app.setStyleSheet(styleSheet());
    installDecorativeAccessibility();
}

}  // namespace morvel

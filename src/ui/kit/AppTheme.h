#pragma once
// The theme every screen uses: a colour scheme generated from the seed colour with a few fixed
// roles, the status colours, the Roboto text styles and the bundled icon font, applied to the
// application as a palette, a style and a style sheet. The application always shows the light
// theme; the dark one is built alongside it.

#include "Glyphs.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QPalette>
#include <QString>

#include <optional>

class QApplication;

namespace morvel {

class AppTheme;

enum class Brightness { light, dark };

// The four status colours that toasts, badges and warning dialogs take from the theme.
struct AppStatusColors {
    QColor success;
    QColor warning;
    QColor error;
    QColor info;

    static AppStatusColors light();
    static AppStatusColors dark();
    // The status colours of a theme; a theme without them (or no theme) gives the light ones.
    static AppStatusColors of(const AppTheme* theme);

    // Each colour interpolated linearly between this and *other at t; this one unchanged when
    // there is no other.
    AppStatusColors lerp(const AppStatusColors* other, double t) const;

    bool operator==(const AppStatusColors&) const = default;
};

// The colour roles of the scheme.
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground, surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface, inversePrimary;
    QColor surfaceTint, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;

    // The tonal-spot scheme of the theme's seed colour (AppTheme::kSeed) as the standard generator
    // computes it in HCT, every role, from the table that scripts/scheme/gen-scheme.mjs writes.
    static ColorScheme standard(Brightness brightness);
};

enum class FontFace { regular, light, medium, icons };

// Text styles of the theme. Five are the application's own: titleLarge ("RobotoLight" 22),
// titleMedium ("RobotoRegular" 20), bodyLarge ("RobotoRegular" 16), labelLarge ("RobotoMedium" 15)
// and bodySmall ("RobotoLight" 13); the rest keep the usual sizes in "RobotoRegular".
enum class TextStyle {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    labelLarge,
    labelMedium,
    labelSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
};

// Glyphs of the bundled icon font that the kit's widgets draw, each its code point.
enum class Icon : char16_t {
    check = glyph::check,
    infoOutline = glyph::infoOutline,
    warningRounded = glyph::warningRounded,
    close = glyph::close,
    menu = glyph::menu,
    search = glyph::search,
    visibility = glyph::visibility,
    visibilityOff = glyph::visibilityOff,
    copy = glyph::copy,
};

class AppTheme {
public:
    static const AppTheme& light();
    static const AppTheme& dark();
    static AppTheme build(Brightness brightness);
    // The theme shown: always the light one.
    static const AppTheme& current() { return light(); }

    static constexpr QRgb kSeed = 0xFF4BAEDC;

    Brightness brightness = Brightness::light;
    ColorScheme scheme;
    std::optional<AppStatusColors> statusColors;
    QColor dividerThemeColor;  // the colour of drawn dividers
    QColor dividerColor;       // the theme's divider role (the scheme's outline)
    QColor switchThumbOn, switchThumbOff, switchTrackOn, switchTrackOff;
    QColor tableRowSelected, tableRowHovered;
    QColor checkBoxOverlay;
    QColor selection;
    QColor focusRing;  // the ring around the control that has the keyboard focus
    // Scroll bars: the groove and, at least 3:1 against it, the handle (darker while pressed or
    // under the pointer).
    QColor scrollGroove, scrollHandle, scrollHandleActive;
    static constexpr int kScrollBarExtent = 8;  // the width of a vertical bar, the height of a horizontal one

    QFont font(TextStyle style) const;
    QColor textColor(TextStyle style) const;

    // A face of the bundled fonts at a pixel size.
    static QFont face(FontFace face, int pixelSize);
    // The largest pixel size from `largest` down to `smallest` at which every text fits the width in
    // the face; `smallest` when none does. Fixed compositions use it for texts that run longer in one
    // language than the place the composition gives them.
    static int fittedPixelSize(FontFace face, const QStringList& texts, int width, int largest, int smallest);
    static QString iconText(Icon icon);

    // The contrast ratio of two opaque colours (1 to 21), from their relative luminances.
    static double contrastRatio(const QColor& a, const QColor& b);
    // The fill, darkened or lightened in steps of lightness with its hue and saturation kept, until
    // the text on it reaches the ratio; the fill itself when it already does.
    static QColor readableFill(const QColor& fill, const QColor& text, double ratio);

    QPalette palette() const;
    QString styleSheet() const;
    // The rules of the one scroll bar look (part of styleSheet()).
    QString scrollBarRules() const;

    // Registers the bundled fonts (once) and installs the palette, style, font and style sheet.
    void apply(QApplication& app) const;
    // Registers the bundled fonts; false when one of them could not be loaded.
    static bool loadFonts();
};

}  // namespace morvel

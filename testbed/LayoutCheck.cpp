#include "LayoutCheck.h"

#include "Pixels.h"

#include "ui/kit/AppTheme.h"
#include "ui/kit/LayerHost.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace morvel::testbed {

namespace {

constexpr double minimumContrast = 4.5;
// Rounding of layouts and fonts: a pixel either way is not a fault a user sees.
constexpr int slack = 1;

QString plain(QString text) {
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    return text.simplified();
}

QString textOf(const QWidget* w);

QString nameOf(const QWidget* w, const QWidget* root) {
    QStringList parts;
    for (const QWidget* at = w; at && at != root; at = at->parentWidget()) {
        if (!at->objectName().isEmpty())
            parts.prepend(at->objectName());
        else if (at == w)
            parts.prepend(QString::fromLatin1(at->metaObject()->className()));
        if (parts.size() >= 4) break;
    }
    QString name = parts.join(u'/');
    if (const QString text = textOf(w); !text.isEmpty()) name += QStringLiteral(" \"%1\"").arg(text.left(40));
    return name;
}

// Whether the widget is shown on the screen, as far as its own flags and its ancestors' go.
bool shown(const QWidget* w) { return w->isVisible() && !w->isWindow(); }

// The part of the widget that is not clipped by its ancestors, in the root's coordinates.
QRect visibleRect(const QWidget* w, const QWidget* root) {
    QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
    for (const QWidget* at = w->parentWidget(); at; at = at->parentWidget()) {
        r &= QRect(at->mapTo(root, QPoint(0, 0)), at->size());
        if (at == root) break;
    }
    return r;
}

// Text the user reads on the widget, and whether the widget shows one.
QString textOf(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (!label->pixmap().isNull()) return {};
        return plain(label->text());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text().simplified();
    return {};
}

bool elidedOnPurpose(const QWidget* w, const QString& text) {
    const QString tip = plain(w->toolTip());
    if (tip.isEmpty()) return false;
    return text.contains(QChar(0x2026)) || tip.contains(text) || text.contains(tip);
}

void checkFit(const QWidget* w, const QWidget* root, QStringList& out) {
    const QString text = textOf(w);
    if (text.isEmpty() && !qobject_cast<const QComboBox*>(w)) return;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (need > label->height() + slack)
                out << QStringLiteral("%1: wrapped text needs %2 px of height, has %3 (width %4)")
                           .arg(nameOf(w, root))
                           .arg(need)
                           .arg(label->height())
                           .arg(label->width());
            return;
        }
        if (elidedOnPurpose(w, text)) return;
        // The text's own width (a size hint may hold a minimum width of a style sheet).
        int textWidth = 0;
        if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            doc.setDocumentMargin(0);
            doc.setHtml(label->text());
            textWidth = int(std::ceil(doc.idealWidth()));
        } else {
            for (const QString& line : label->text().split(u'\n'))
                textWidth = std::max(textWidth, label->fontMetrics().horizontalAdvance(line));
        }
        const int frame = label->width() - label->contentsRect().width() + 2 * std::max(0, label->margin()) +
                          std::max(0, label->indent());
        const QSize need(textWidth + frame, label->sizeHint().height());
        if (need.width() > label->width() + slack)
            out << QStringLiteral("%1: text needs %2 px of width, has %3")
                       .arg(nameOf(w, root))
                       .arg(need.width())
                       .arg(label->width());
        else if (need.height() > label->height() + slack &&
                 label->fontMetrics().height() > label->contentsRect().height() + slack)
            out << QStringLiteral("%1: text needs %2 px of height, has %3")
                       .arg(nameOf(w, root))
                       .arg(label->fontMetrics().height())
                       .arg(label->contentsRect().height());
        return;
    }
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        if (elidedOnPurpose(w, text)) return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        option.features = button->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        int width = 0;
        for (const QString& line : button->text().split(u'\n'))
            width = std::max(width, button->fontMetrics().horizontalAdvance(QString(line).remove(u'&')));
        if (!button->icon().isNull()) width += button->iconSize().width() + 4;
        if (width > room.width() + slack)
            out << QStringLiteral("%1: button text needs %2 px of width, has %3")
                       .arg(nameOf(w, root))
                       .arg(width)
                       .arg(room.width());
        return;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        if (combo->isEditable() || combo->currentText().isEmpty()) return;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        const QRect room =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const int need = combo->fontMetrics().horizontalAdvance(combo->currentText());
        if (need > room.width() + slack)
            out << QStringLiteral("%1 \"%2\": shown entry needs %3 px of width, has %4")
                       .arg(nameOf(w, root), combo->currentText().left(40))
                       .arg(need)
                       .arg(room.width());
        return;
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const auto* button = static_cast<const QAbstractButton*>(w);
        if (button->sizeHint().width() > button->width() + slack)
            out << QStringLiteral("%1: text needs %2 px of width, has %3")
                       .arg(nameOf(w, root))
                       .arg(button->sizeHint().width())
                       .arg(button->width());
    }
}

// Widgets that stand over their neighbours by design: the dialog's icon disc rides on the top edge
// of its card, the saved accounts drop down over the login card.
bool floatsByDesign(const QWidget* w) {
    static const QStringList names{QStringLiteral("appDialogIcon"), QStringLiteral("savedAccountsList")};
    return names.contains(w->objectName());
}

bool coversParent(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    return parent && w->geometry().contains(parent->rect());
}

// Children that stand over their siblings by design: the layers of the window (screens, dialogs,
// the loading overlay, toasts), pages of a stack, the parts of a scroll area.
bool siblingsMayOverlap(const QWidget* parent) {
    if (qobject_cast<const LayerHost*>(parent) || qobject_cast<const QStackedWidget*>(parent)) return true;
    if (qobject_cast<const QStackedLayout*>(parent->layout())) return true;
    if (qobject_cast<const QAbstractScrollArea*>(parent)) return true;
    return false;
}

void checkSiblings(const QWidget* parent, const QWidget* root, QStringList& out) {
    if (siblingsMayOverlap(parent)) return;
    QList<const QWidget*> children;
    for (const QObject* o : parent->children())
        if (const auto* w = qobject_cast<const QWidget*>(o); w && shown(w) && !coversParent(w) && !floatsByDesign(w))
            children << w;
    for (qsizetype i = 0; i < children.size(); ++i)
        for (qsizetype j = i + 1; j < children.size(); ++j) {
            const QRect both = children[i]->geometry() & children[j]->geometry();
            if (both.width() > slack && both.height() > slack)
                out << QStringLiteral("%1 overlaps %2 by %3x%4 px")
                           .arg(nameOf(children[i], root), nameOf(children[j], root))
                           .arg(both.width())
                           .arg(both.height());
        }
}

void checkInsideParent(const QWidget* w, const QWidget* root, QStringList& out) {
    const QWidget* parent = w->parentWidget();
    if (!parent) return;
    // The content of a scroll area moves under its viewport.
    if (const QWidget* area = parent->parentWidget())
        if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(area); scroll && scroll->viewport() == parent)
            return;
    const QRect room = parent->rect().adjusted(-slack, -slack, slack, slack);
    if (!room.contains(w->geometry()))
        out << QStringLiteral("%1 stands outside its parent: %2,%3 %4x%5 in %6x%7")
                   .arg(nameOf(w, root))
                   .arg(w->x())
                   .arg(w->y())
                   .arg(w->width())
                   .arg(w->height())
                   .arg(parent->width())
                   .arg(parent->height());
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < tolerance;
}

// The colours the application fixes on purpose, with what stands on them: the brand blue (the
// fill of the app bars, raised buttons and the side menu, with white on it, and the colour of text
// buttons, links and icons), the four status colours of toasts, badges and status texts, and the
// backup screens' orange and green. They are the product's look and stay as they are.
bool fixedColours(const QColor& text, const QColor& background) {
    const AppTheme& theme = AppTheme::current();
    const AppStatusColors status = AppStatusColors::of(&theme);
    const QList<QColor> fixed{theme.scheme.primary, QColor(0xFF4DAEDC), status.success,     status.warning,
                              status.error,         status.info,        QColor(0xFFE87C3E), QColor(0xFF4CAF50)};
    constexpr int tolerance = 80;
    return std::any_of(fixed.cbegin(), fixed.cend(), [&](const QColor& colour) {
        return near(text, colour, tolerance) || near(background, colour, tolerance);
    });
}

// Large text (24 px, or 19 px bold) is read at 3:1, other text at 4.5:1.
double neededContrast(const QWidget* w) {
    const QFontInfo font(w->font());
    const bool large = font.pixelSize() >= 24 || (font.pixelSize() >= 19 && font.bold());
    return large ? 3.0 : minimumContrast;
}

// Where the widget draws its text, in its own coordinates: a button's text in the middle of its
// contents, a one-line label's where its alignment puts it; the rest of the widget (borders, focus
// rings, icons) is left out. Other widgets are taken whole, less the edges of a rounded border.
QRect textArea(const QWidget* w) {
    const QFontMetrics metrics = w->fontMetrics();
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QSize text(std::min(room.width(), metrics.horizontalAdvance(button->text())), metrics.height());
        return QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter, text, room);
    }
    if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->wordWrap()) {
        const QRect room = label->contentsRect();
        const QSize text(std::min(room.width(), metrics.horizontalAdvance(textOf(w))),
                         std::min(room.height(), metrics.height()));
        return QStyle::alignedRect(label->layoutDirection(), label->alignment(), text, room);
    }
    const int inset = std::clamp(std::min(w->width(), w->height()) / 4, 2, 6);
    return w->rect().adjusted(inset, inset, -inset, -inset);
}

void checkContrast(const QWidget* w, const QWidget* root, const QImage& picture, QStringList& out) {
    const QString text = textOf(w);
    // A lone dash or dots stand for a missing value; there are no letters to read.
    const bool readable = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    if (!readable || !w->isEnabled()) return;
    // A widget scrolled partly out of sight shows slivers of its glyphs; it is read when scrolled in.
    const QRect seen = visibleRect(w, root);
    if (seen.size() != w->size()) return;
    const QRect area = textArea(w).translated(seen.topLeft()) & picture.rect();
    if (area.width() < 4 || area.height() < 4) return;
    const QList<ColourCount> colours = coloursByFrequency(picture, area);
    if (colours.isEmpty()) return;
    const QColor background = colours.first().colour;
    const QColor ink = mostContrasting(picture, area, background);
    const double best = contrastRatio(ink, background);
    if (best < neededContrast(w) && !fixedColours(ink, background))
        out << QStringLiteral("%1: text contrast %2:1 (%3 on %4)")
                   .arg(nameOf(w, root))
                   .arg(best, 0, 'f', 2)
                   .arg(ink.name(), background.name());
}

// A control the keyboard reaches is named for screen readers.
void checkName(const QWidget* w, const QWidget* root, QStringList& out) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled()) return;
    // A scroll area's viewport and the areas themselves are passed through, not read.
    if (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QAbstractItemView*>(w)) return;
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w));
    if (!access) return;
    if (access->text(QAccessible::Name).trimmed().isEmpty())
        out << QStringLiteral("%1: a control without an accessible name").arg(nameOf(w, root));
}

// The first child of the widget that is not hidden under a modal layer: a dialog's barrier, the
// loading overlay or the side menu's scrim covers its parent, takes the pointer and dims what
// stands under it, which the user does not read until it goes.
qsizetype firstUncovered(const QWidget* w) {
    const QObjectList& children = w->children();
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        const auto* child = qobject_cast<const QWidget*>(children[i]);
        if (child && shown(child) && coversParent(child) && !child->testAttribute(Qt::WA_TransparentForMouseEvents))
            return i;
    }
    return 0;
}

void walk(const QWidget* w, const QWidget* root, const QImage& picture, QStringList& out) {
    checkSiblings(w, root, out);
    const QObjectList& children = w->children();
    for (qsizetype i = firstUncovered(w); i < children.size(); ++i) {
        const auto* child = qobject_cast<const QWidget*>(children[i]);
        if (!child || !shown(child)) continue;
        // Scroll bars and their containers are the scroll area's own business.
        if (qobject_cast<const QScrollBar*>(child)) continue;
        if (visibleRect(child, root).isEmpty()) continue;
        checkInsideParent(child, root, out);
        checkName(child, root, out);
        checkFit(child, root, out);
        checkContrast(child, root, picture, out);
        walk(child, root, picture, out);
    }
}

void checkRoot(QWidget& root, QStringList& out) {
    const QImage picture = root.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A grab of a high-density screen has more pixels than the widget has points.
    if (picture.size() != root.size()) return;
    walk(&root, &root, picture, out);
}

}  // namespace

QStringList layoutProblems(QWidget& window) {
    QStringList out;
    checkRoot(window, out);
    for (QWidget* popup : QApplication::topLevelWidgets())
        if (popup != &window && popup->isVisible() && popup->windowType() == Qt::Popup) checkRoot(*popup, out);
    out.removeDuplicates();
    return out;
}

}  // namespace morvel::testbed

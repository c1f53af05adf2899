#pragma once
// Small pieces of look that the raw data screen, the bit-range editor and the fuel-level
// constructor share: a card, a tinted box, an icon on a tinted square and a plain-text label.

#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace morvel::rawui {

// A rounded card in the surface colour with a thin outline.
QFrame* card(QWidget* parent, const QString& objectName);
// A rounded box tinted with the primary colour, inside a card.
QFrame* box(QWidget* parent, const QString& objectName);
// An icon of the icon font on a 36 px tinted square.
QLabel* iconTile(char16_t glyph, QWidget* parent, int side = 36);
// A label that shows its text as plain text.
QLabel* plainLabel(QWidget* parent, const QString& objectName, const QFont& font);
// The glyph as a text of the icon font.
inline QString glyph(char16_t code) { return QString(QChar(code)); }

}  // namespace morvel::rawui

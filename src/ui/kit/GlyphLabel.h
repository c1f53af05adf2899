#pragma once
// A label that shows a glyph of the bundled icon font as a picture. Its text is a private code of
// the font that means nothing read aloud: it is decorative (kit/Decorative.h), and screen readers
// are not told of it.

#include <QLabel>

namespace morvel {

class GlyphLabel : public QLabel {
    Q_OBJECT
public:
    explicit GlyphLabel(const QString& glyph, QWidget* parent = nullptr);
};

}  // namespace morvel

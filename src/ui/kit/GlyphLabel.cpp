#include "GlyphLabel.h"

#include <QAccessibleWidget>

namespace morvel {

namespace {

class GlyphLabelAccessible : public QAccessibleWidget {
public:
    explicit GlyphLabelAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::Graphic) {}

    // The screen's own name, if it gave one; the glyph itself is never read.
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name || t == QAccessible::Description ? QAccessibleWidget::text(t) : QString();
    }
};

QAccessibleInterface* glyphLabelInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(GlyphLabel::staticMetaObject.className()))
        if (auto* label = qobject_cast<GlyphLabel*>(object)) return new GlyphLabelAccessible(label);
    return nullptr;
}

}  // namespace

GlyphLabel::GlyphLabel(const QString& glyph, QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&glyphLabelInterface);
        return true;
    }();
    (void)installed;
    setTextFormat(Qt::PlainText);
    setText(glyph);
}

}  // namespace morvel

#pragma once
// The widget style of the application: Fusion, with check boxes drawn in the theme's colours
// (rounded corners of radius 4, a primary border of width 2, filled primary with an on-primary
// check mark when checked, the outline at alpha 120 when disabled).

#include "AppTheme.h"

#include <QProxyStyle>

namespace morvel {

class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit AppStyle(const AppTheme& theme);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    AppTheme theme;
};

}  // namespace morvel

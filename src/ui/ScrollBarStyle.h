#pragma once

#include <QProxyStyle>

// Scroll bars as a thin rounded thumb over the page, without arrow buttons or a groove of their
// own: Fusion's classic bars would draw a grey track with arrows across the page colour. The
// thumb is drawn in the text colour at a low opacity, so it reads on the page and on the cards in
// both appearances, and grows wider and stronger while the pointer is over the bar.
class ScrollBarStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // The room a bar takes beside its view, and the thumb's thickness at rest and under the pointer.
    static constexpr int extent = 12;
    static constexpr int thinThumb = 6;
    static constexpr int wideThumb = 10;
    static constexpr int thumbMinimum = 28;

    explicit ScrollBarStyle(QStyle* base);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

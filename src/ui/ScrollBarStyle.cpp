/*
 * Replaces the base style's scroll bar with a bare thumb: no arrows, no groove, and nothing at all
 * when there is nothing to scroll. The geometry is computed in one place and serves both the mouse
 * handling and the painting, so the thumb is grabbed where it is drawn. Hovering changes only the
 * painted thickness and colour, never the space the bar takes in the layout. Other controls go to
 * the base style.
 */
#include "ui/ScrollBarStyle.h"

#include "ui/Style.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

namespace {

// The thumb's colour: the label colour of the appearance, faint at rest.
QColor thumbColour(const QPalette& palette, bool strong)
{
    const bool dark = Style::isDark(palette);
    QColor colour = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    colour.setAlphaF(strong ? (dark ? 0.50f : 0.45f) : (dark ? 0.32f : 0.28f));
    return colour;
}

} // namespace

ScrollBarStyle::ScrollBarStyle(QStyle* base)
    : QProxyStyle(base)
{
}

int ScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return extent;
    case PM_ScrollBarSliderMin:
        return thumbMinimum;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                     const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);

    const QRect area = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? area.width() : area.height();
    // Widened before subtracting, since the span between two int limits can exceed an int.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    // The thumb takes the page's share of the whole content: with a range of 900, a page step of
    // 100 and a length of 500, it is 100 * 500 / 1000 = 50. Without a range it fills the bar.
    int thumb = range > 0 ? int(qint64(bar->pageStep) * length / (range + bar->pageStep)) : length;
    // The lower bound is itself limited to the length, because std::clamp needs its bounds in
    // order and a bar may be shorter than the smallest thumb.
    thumb = std::clamp(thumb, std::min(thumbMinimum, length), length);
    // The thumb travels over the length it does not cover. Continuing the example with a minimum
    // of 0, position 450 of 900 gives 225 of the 450 free pixels.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb,
                                              bar->upsideDown);
    // Spans along the bar, from its start.
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(area.x() + from, area.y(), size, area.height())
                          : QRect(area.x(), area.y() + from, area.width(), size);
    };
    QRect rect;
    switch (subControl) {
    case SC_ScrollBarGroove:
        rect = area;
        break;
    case SC_ScrollBarSlider:
        rect = along(start, thumb);
        break;
    case SC_ScrollBarSubPage:
        rect = along(0, start);
        break;
    case SC_ScrollBarAddPage:
        // The two page areas and the thumb cover the bar without gap or overlap: 0 to 225, 225 to
        // 275 and 275 to 500 in the example.
        rect = along(start + thumb, length - start - thumb);
        break;
    default:
        // No arrow buttons, and no first or last buttons.
        return QRect();
    }
    // Mirrors the result for right-to-left layouts. A vertical bar is unaffected, as its parts
    // span the full width.
    return visualRect(bar->direction, area, rect);
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->maximum == bar->minimum)
        return;
    // A pressed thumb stays wide even when the drag leaves the bar.
    const bool hovered = (bar->state & State_MouseOver) || (bar->activeSubControls & SC_ScrollBarSlider)
                         || (bar->state & State_Sunken);
    const int thickness = hovered ? wideThumb : thinThumb;
    // Asked through the proxy, so that a style wrapped around this one can still adjust the
    // geometry.
    QRect thumb = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    // Centred across the bar, with a little room at its ends.
    if (bar->orientation == Qt::Horizontal)
        thumb = QRect(thumb.x() + 2, thumb.y() + (thumb.height() - thickness) / 2, thumb.width() - 4, thickness);
    else
        thumb = QRect(thumb.x() + (thumb.width() - thickness) / 2, thumb.y() + 2, thickness, thumb.height() - 4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(thumbColour(bar->palette, hovered));
    // Half the thickness makes the ends full semicircles.
    const qreal radius = thickness / 2.0;
    painter->drawRoundedRect(QRectF(thumb), radius, radius);
    painter->restore();
}

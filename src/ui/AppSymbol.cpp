/*
 * Draws the symbol from plain shapes through one painter routine, which both the pixmap and the
 * widget call, so the two cannot differ. The routine centres a square in the box it is given and
 * hands the painter back as it found it.
 */
#include "ui/AppSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

void paintAppSymbol(QPainter& painter, const QRectF& box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 64 x 64 grid.
    const qreal side = std::min(box.width(), box.height());
    // Moves the origin to the corner of the centred square: a 100 x 64 box gives a side of 64 and
    // starts 18 to the right.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 64, side / 64);

    QLinearGradient fill(QPointF(0, 0), QPointF(0, 64));
    fill.setColorAt(0, QColor(38, 120, 238));
    fill.setColorAt(1, QColor(11, 87, 208));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);

    painter.setBrush(QColor(255, 255, 255, 235));
    // The fourth place, at (34, 34), stays free for the tick.
    const QRectF tiles[] = {{13, 13, 17, 17}, {34, 13, 17, 17}, {13, 34, 17, 17}};
    for (const QRectF& tile : tiles)
        painter.drawRoundedRect(tile, 4, 4);

    QPen tick(QColor(255, 255, 255), 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(36, 43);
    check.lineTo(41, 48);
    check.lineTo(50, 37);
    painter.drawPath(check);
    painter.restore();
}

QPixmap appSymbol(int side, qreal devicePixelRatio)
{
    // The size is in device pixels: a side of 32 at ratio 2 allocates 64 x 64, while painting
    // still uses 0 to 32.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined, and the rounded corners leave some of it unpainted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintAppSymbol(painter, QRectF(0, 0, side, side));
    return pixmap;
}

AppSymbolView::AppSymbolView(int side, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void AppSymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintAppSymbol(painter, QRectF(rect()));
}

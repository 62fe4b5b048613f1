/*
 * Draws symbols on a small grid, wraps them as icons and finds them by text name. paintSymbol()
 * holds all the shapes: it maps the grid onto the target box, sets an outline pen that a case may
 * change, and restores the painter at the end. symbolIcon() runs it into a transparent pixmap, and
 * menuIcon() goes through symbolIcon() with the current text colour. A new symbol needs a case in
 * the switch, and an entry in the table of symbolNamed() if it is to be found by name; listBullet
 * and xmark have none there.
 */
#include "ui/Symbols.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color)
{
    // The cases change pen and brush freely and return from none of them early, so the restore at
    // the end gives the caller its painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 16 x 16 grid.
    const qreal side = std::min(box.width(), box.height());
    // The offset is in the box's units, so it has to come before the scale. In a box of 20 x 11
    // the side is 11, the square starts 4.5 from the left, and one grid unit is 11 / 16, about
    // 0.69.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 16, side / 16);
    // The width is in grid units and scales with the symbol: 1.4 at a side of 16, 2.8 at 32.
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (symbol) {
    case Symbol::tray: {
        QPainterPath path;
        path.moveTo(2, 9);
        path.lineTo(4.2, 3);
        path.lineTo(11.8, 3);
        path.lineTo(14, 9);
        path.lineTo(14, 13);
        path.lineTo(2, 13);
        path.closeSubpath();
        painter.drawPath(path);
        // The lip is an open path from one corner of the outline to the other, at y = 9, so the
        // two meet without a gap.
        QPainterPath lip;
        lip.moveTo(2, 9);
        lip.lineTo(5.5, 9);
        lip.lineTo(6.5, 10.8);
        lip.lineTo(9.5, 10.8);
        lip.lineTo(10.5, 9);
        lip.lineTo(14, 9);
        painter.drawPath(lip);
        break;
    }
    case Symbol::listBullet:
        for (const qreal y : {4.0, 8.0, 12.0}) {
            // The dot is filled and outlined too, so it comes out with a radius of 0.9 + 0.7 =
            // 1.6.
            painter.setBrush(color);
            painter.drawEllipse(QPointF(3, y), 0.9, 0.9);
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(QPointF(6, y), QPointF(14, y));
        }
        break;
    case Symbol::checkmarkCircle: {
        painter.drawEllipse(QRectF(1.8, 1.8, 12.4, 12.4));
        QPainterPath tick;
        tick.moveTo(5, 8.2);
        tick.lineTo(7.1, 10.3);
        tick.lineTo(11, 5.9);
        painter.drawPath(tick);
        break;
    }
    case Symbol::plus:
        pen.setWidthF(1.6);
        // The painter holds its own copy of the pen: a new width counts once it is set again.
        painter.setPen(pen);
        painter.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        painter.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
        break;
    case Symbol::infoCircle:
        painter.drawEllipse(QRectF(1.8, 1.8, 12.4, 12.4));
        painter.drawLine(QPointF(8, 7.2), QPointF(8, 11.4));
        painter.setBrush(color);
        // Without a pen the dot keeps its radius of 0.95; the outline would add 0.7.
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(8, 4.9), 0.95, 0.95);
        break;
    case Symbol::circle:
        painter.drawEllipse(QRectF(1.8, 1.8, 12.4, 12.4));
        break;
    case Symbol::folder: {
        QPainterPath path;
        path.moveTo(1.8, 4);
        path.lineTo(6, 4);
        path.lineTo(7.4, 5.6);
        path.lineTo(14.2, 5.6);
        path.lineTo(14.2, 13);
        path.lineTo(1.8, 13);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case Symbol::trash:
        painter.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
        painter.drawLine(QPointF(6.3, 4), QPointF(6.8, 2.2));
        painter.drawLine(QPointF(6.8, 2.2), QPointF(9.2, 2.2));
        painter.drawLine(QPointF(9.2, 2.2), QPointF(9.7, 4));
        {
            // The braces keep the path's initialisation out of reach of the case labels below,
            // which C++ does not let a switch jump past.
            QPainterPath can;
            can.moveTo(3.8, 4);
            can.lineTo(4.6, 14);
            can.lineTo(11.4, 14);
            can.lineTo(12.2, 4);
            painter.drawPath(can);
        }
        painter.drawLine(QPointF(6.6, 6.5), QPointF(6.8, 11.5));
        painter.drawLine(QPointF(9.4, 6.5), QPointF(9.2, 11.5));
        break;
    case Symbol::xmark:
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case Symbol::pencil: {
        QPainterPath body;
        body.moveTo(3, 13);
        body.lineTo(3.6, 10.4);
        body.lineTo(10.8, 3.2);
        body.lineTo(12.8, 5.2);
        body.lineTo(5.6, 12.4);
        body.closeSubpath();
        painter.drawPath(body);
        painter.drawLine(QPointF(9.4, 4.6), QPointF(11.4, 6.6));
        break;
    }
    case Symbol::arrowUp:
        painter.drawLine(QPointF(8, 13.5), QPointF(8, 2.8));
        painter.drawLine(QPointF(3.6, 7.2), QPointF(8, 2.8));
        painter.drawLine(QPointF(12.4, 7.2), QPointF(8, 2.8));
        break;
    case Symbol::arrowDown:
        painter.drawLine(QPointF(8, 2.5), QPointF(8, 13.2));
        painter.drawLine(QPointF(3.6, 8.8), QPointF(8, 13.2));
        painter.drawLine(QPointF(12.4, 8.8), QPointF(8, 13.2));
        break;
    // Arc angles are in sixteenths of a degree, counterclockwise from three o'clock: 270 * 16 ends
    // at six o'clock and leaves the lower right quarter open.
    case Symbol::checkmarkCircleBadgeXmark: {
        // The circle leaves room at the lower right for the badge.
        painter.drawArc(QRectF(1.5, 1.5, 11.5, 11.5), 0, 270 * 16);
        QPainterPath tick;
        tick.moveTo(4.4, 7.4);
        tick.lineTo(6.4, 9.3);
        tick.lineTo(9.8, 5.2);
        painter.drawPath(tick);
        pen.setWidthF(1.3);
        painter.setPen(pen);
        painter.drawLine(QPointF(10.6, 10.6), QPointF(14.2, 14.2));
        painter.drawLine(QPointF(14.2, 10.6), QPointF(10.6, 14.2));
        break;
    }
    case Symbol::expandVertical:
    case Symbol::compressVertical: {
        painter.drawRoundedRect(QRectF(2, 5.6, 12, 4.8), 1.2, 1.2);
        // Arrows above and below the rectangle: away from it to expand, towards it to collapse.
        const bool out = symbol == Symbol::expandVertical;
        // Tip and base swap ends on the same shaft, which runs from 0.8 to 4: the tip is at 0.8 to
        // expand and at 4 to collapse. The lower arrow mirrors these about y = 8, so 0.8 becomes
        // 15.2 and 4 becomes 12; change both together.
        const qreal topTip = out ? 0.8 : 4;
        const qreal topBase = out ? 3.2 : 1.6;
        painter.drawLine(QPointF(8, 0.8), QPointF(8, 4));
        painter.drawLine(QPointF(6, topBase), QPointF(8, topTip));
        painter.drawLine(QPointF(10, topBase), QPointF(8, topTip));
        const qreal bottomTip = out ? 15.2 : 12;
        const qreal bottomBase = out ? 12.8 : 14.4;
        painter.drawLine(QPointF(8, 12), QPointF(8, 15.2));
        painter.drawLine(QPointF(6, bottomBase), QPointF(8, bottomTip));
        painter.drawLine(QPointF(10, bottomBase), QPointF(8, bottomTip));
        break;
    }
    case Symbol::chevronRight:
        pen.setWidthF(1.8);
        painter.setPen(pen);
        painter.drawLine(QPointF(6, 3), QPointF(11, 8));
        painter.drawLine(QPointF(11, 8), QPointF(6, 13));
        break;
    case Symbol::chevronDown:
        pen.setWidthF(1.8);
        painter.setPen(pen);
        painter.drawLine(QPointF(3, 6), QPointF(8, 11));
        painter.drawLine(QPointF(8, 11), QPointF(13, 6));
        break;
    case Symbol::ellipsis:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const qreal x : {3.0, 8.0, 13.0})
            painter.drawEllipse(QPointF(x, 8), 1.3, 1.3);
        break;
    case Symbol::personCropCircle: {
        painter.drawEllipse(QRectF(1.8, 1.8, 12.4, 12.4));
        painter.drawEllipse(QPointF(8, 6.6), 2.2, 2.2);
        QPainterPath shoulders;
        shoulders.moveTo(4, 12.3);
        shoulders.cubicTo(4.8, 10.2, 6.2, 9.6, 8, 9.6);
        shoulders.cubicTo(9.8, 9.6, 11.2, 10.2, 12, 12.3);
        painter.drawPath(shoulders);
        break;
    }
    case Symbol::gearshape: {
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            const qreal angle = i * 45.0;
            // The tooth is given once, pointing up, 4.6 to 6.4 from the origin. QTransform applies
            // the step added last to the points first, so each tooth is turned about the origin
            // and then moved to the centre. In the other order it would swing round the grid's
            // corner.
            QTransform turn;
            turn.translate(8, 8);
            turn.rotate(angle);
            teeth.addPolygon(turn.map(QPolygonF({QPointF(-1.2, -6.4), QPointF(1.2, -6.4), QPointF(1.5, -4.6), QPointF(-1.5, -4.6)})));
            // addPolygon() leaves the shape open; closing it gives the tooth its last edge.
            teeth.closeSubpath();
        }
        painter.setBrush(color);
        painter.drawPath(teeth);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(8, 8), 4.6, 4.6);
        painter.drawEllipse(QPointF(8, 8), 1.9, 1.9);
        break;
    }
    case Symbol::sparkles: {
        // Four curves run from tip to tip with the centre as control point, which pulls the sides
        // inward. With a radius of 5 the middle of a side lies 1.25 across and 1.25 down or up
        // from the centre.
        const auto star = [&](QPointF centre, qreal radius) {
            QPainterPath path;
            path.moveTo(centre.x(), centre.y() - radius);
            path.quadTo(centre, QPointF(centre.x() + radius, centre.y()));
            path.quadTo(centre, QPointF(centre.x(), centre.y() + radius));
            path.quadTo(centre, QPointF(centre.x() - radius, centre.y()));
            path.quadTo(centre, QPointF(centre.x(), centre.y() - radius));
            painter.setBrush(color);
            painter.drawPath(path);
        };
        // The stars are outlined as well as filled, and the smallest has a radius of 1.8: the
        // usual 1.4 would blunt its points. The lambda draws with the pen set here.
        pen.setWidthF(0.8);
        painter.setPen(pen);
        star(QPointF(6.5, 9), 5);
        star(QPointF(12.2, 3.8), 2.6);
        star(QPointF(12.4, 12.6), 1.8);
        break;
    }
    }
    painter.restore();
}

// The colour is fixed in the pixels, so an icon kept across a theme change keeps its old colour.
QIcon symbolIcon(Symbol symbol, const QColor& color, int size)
{
    const qreal ratio = 2.0;
    // Size 16 gives 32 x 32 pixels. With the ratio set before the painter starts, drawing stays in
    // logical units and the box below is still 16 x 16.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's pixels are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, symbol, QRectF(0, 0, size, size), color);
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

std::optional<Symbol> symbolNamed(const QString& name)
{
    // Built on the first call and kept. The match is exact, case included.
    static const QHash<QString, Symbol> symbols = {
        {QStringLiteral("checkmark.circle"), Symbol::checkmarkCircle},
        {QStringLiteral("circle"), Symbol::circle},
        {QStringLiteral("folder"), Symbol::folder},
        {QStringLiteral("tray"), Symbol::tray},
        {QStringLiteral("trash"), Symbol::trash},
        {QStringLiteral("info.circle"), Symbol::infoCircle},
        {QStringLiteral("pencil"), Symbol::pencil},
        {QStringLiteral("arrow.up"), Symbol::arrowUp},
        {QStringLiteral("arrow.down"), Symbol::arrowDown},
        {QStringLiteral("checkmark.circle.badge.xmark"), Symbol::checkmarkCircleBadgeXmark},
        {QStringLiteral("plus"), Symbol::plus},
        {QStringLiteral("rectangle.expand.vertical"), Symbol::expandVertical},
        {QStringLiteral("rectangle.compress.vertical"), Symbol::compressVertical},
        {QStringLiteral("chevron.right"), Symbol::chevronRight},
        {QStringLiteral("chevron.down"), Symbol::chevronDown},
        {QStringLiteral("ellipsis"), Symbol::ellipsis},
        {QStringLiteral("person.crop.circle"), Symbol::personCropCircle},
        {QStringLiteral("gearshape"), Symbol::gearshape},
        {QStringLiteral("sparkles"), Symbol::sparkles},
    };
    const auto found = symbols.constFind(name);
    if (found == symbols.cend())
        return std::nullopt;
    return *found;
}

// Takes the result of symbolNamed() as it comes, so an unknown name needs no check at the caller.
QIcon menuIcon(std::optional<Symbol> symbol)
{
    if (!symbol)
        return QIcon();
    // Menus are made when they open, so the theme of the moment is the one they show.
    return symbolIcon(*symbol, QGuiApplication::palette().color(QPalette::WindowText), 16);
}

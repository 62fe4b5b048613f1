#include "ui/IconStyle.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

// A cross in a grey disc, which reads on the light and the dark field alike.
QIcon clearIcon()
{
    const qreal ratio = 2.0;
    const int size = 16;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(142, 142, 147));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

IconStyle::IconStyle(QStyle* base)
    : QProxyStyle(base)
{
}

int IconStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const
{
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon IconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    switch (standardIcon) {
    case SP_MessageBoxInformation:
    case SP_MessageBoxWarning:
    case SP_MessageBoxCritical:
    case SP_MessageBoxQuestion:
        return QIcon();
    case SP_LineEditClearButton: {
        static const QIcon clear = clearIcon();
        return clear;
    }
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

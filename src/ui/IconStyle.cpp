#include "ui/IconStyle.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <array>
#include <functional>
#include <optional>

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

// Qt's own pictures of the extension button of a tool or menu bar, read as the PNG files they are.
// Given by file, as Fusion gives them, the icon has the image reader guess each file's format, and
// the guess loads every image format plugin (GIF, ICO, JPEG and their libraries) for a menu bar
// that shows no picture at all.
QString extensionFile(const char* name)
{
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1.png").arg(QLatin1String(name));
}

// An icon whose pictures are made the first time one is drawn or measured. Every menu bar asks for
// the extension button's picture when it is made, and every search field for its clear mark; few
// ever show them.
class MadeWhenUsedIconEngine final : public QIconEngine {
public:
    explicit MadeWhenUsedIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return made().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return made().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new MadeWhenUsedIconEngine(*this); }
    QString key() const override { return QStringLiteral("tessaline-made-when-used"); }

private:
    const QIcon& made()
    {
        if (!m_icon)
            m_icon = m_make();
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

QIcon madeWhenUsed(std::function<QIcon()> make)
{
    return QIcon(new MadeWhenUsedIconEngine(std::move(make)));
}

// None when a file is missing, so that the style's own picture stands in.
QIcon extensionIcon(const char* const (&names)[3])
{
    for (const char* name : names) {
        if (!QFile::exists(extensionFile(name)))
            return QIcon();
    }
    return madeWhenUsed([files = std::array<const char*, 3>{names[0], names[1], names[2]}] {
        QIcon icon;
        for (const char* name : files) {
            QImageReader reader(extensionFile(name), "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
        return icon;
    });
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
        static const QIcon clear = madeWhenUsed(clearIcon);
        return clear;
    }
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton: {
        const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        static const QIcon horizontal = extensionIcon({"toolbar-ext-h-8", "toolbar-ext-h-16", "toolbar-ext-h-32"});
        static const QIcon horizontalRightToLeft =
            extensionIcon({"toolbar-ext-h-rtl-8", "toolbar-ext-h-rtl-16", "toolbar-ext-h-rtl-32"});
        static const QIcon vertical = extensionIcon({"toolbar-ext-v-5", "toolbar-ext-v-10", "toolbar-ext-v-20"});
        const QIcon& icon = standardIcon == SP_ToolBarVerticalExtensionButton ? vertical
            : rightToLeft ? horizontalRightToLeft : horizontal;
        if (!icon.isNull())
            return icon;
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

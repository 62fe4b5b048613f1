/*
 * Paints a push button as a capsule in one of two looks, replacing the style's own drawing
 * entirely. Colours, opacity and focus ring are worked out at each paint from the palette, the
 * button's state and a flag that the focus handler keeps. Clicks and key presses remain
 * QPushButton's.
 */
#include "account/CapsuleButton.h"

#include "ui/Style.h"

#include <QFocusEvent>
#include <QPainter>

CapsuleButton::CapsuleButton(Look look, const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_look(look)
{
    setFont(Style::systemFont(Style::title3Size, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Disabled is tested first and wins over pressed.
qreal CapsuleButton::opacity() const
{
    if (!isEnabled())
        return 0.5;
    return isDown() ? 0.8 : 1.0;
}

QSize CapsuleButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The minimum height is added on both sides, 78 in all, which keeps the text clear of the
    // round ends. A font 20 high gives 36 and is raised to 39; one 26 high gives 42.
    return QSize(metrics.horizontalAdvance(text()) + 2 * minimumHeight, std::max(minimumHeight, metrics.height() + 16));
}

QSize CapsuleButton::minimumSizeHint() const
{
    // Equal to the hint, so a layout won't squeeze the button until its label is cut.
    return sizeHint();
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Style::isDark(palette());
    // The primary colour: the scheme's own text colour, solid.
    QColor primary = SystemColor::label(dark);
    primary.setAlphaF(1.0f);
    painter.setOpacity(opacity());
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height makes the ends semicircles: a button 39 high has a capsule of 38 and a
    // radius of 19.
    const qreal radius = capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    QColor labelColour;
    if (m_look == Look::filled) {
        painter.setBrush(primary);
        labelColour = dark ? Qt::black : Qt::white;
    } else {
        painter.setBrush(SystemColor::quaternaryLabel(dark));
        labelColour = primary;
    }
    painter.drawRoundedRect(capsule, radius, radius);
    if (hasFocus() && m_keyboardFocus) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(SystemColor::accent(dark), 2));
        painter.drawRoundedRect(capsule.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    painter.setPen(labelColour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void CapsuleButton::focusInEvent(QFocusEvent* event)
{
    // Set anew each time focus arrives, so a mouse click after tabbing shows no ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QPushButton::focusInEvent(event);
}

/*
 * Paints a checkable button as a label on the left and a sliding switch on the right.
 * QAbstractButton keeps the checked state and toggles it; paintEvent() just reads it.
 * focusInEvent() notes how the focus arrived, so the ring shows after a Tab or a shortcut and not
 * after a click.
 */
#include "ui/SwitchButton.h"

#include "ui/Style.h"

#include <QFocusEvent>
#include <QPainter>

namespace {

constexpr int trackWidth = 34;
constexpr int trackHeight = 20;

}  // namespace

SwitchButton::SwitchButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The 16 covers the 8 that paintEvent() keeps free between text and track, with some to spare.
    return QSize(metrics.horizontalAdvance(text()) + 16 + trackWidth, std::max(trackHeight + 4, metrics.height() + 4));
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Style::isDark(palette());
    painter.setPen(isEnabled() ? SystemColor::label(dark) : SystemColor::tertiaryLabel(dark));
    painter.drawText(rect().adjusted(0, 0, -(trackWidth + 8), 0), Qt::AlignVCenter | Qt::AlignLeft, text());

    const QRectF track(width() - trackWidth - 1, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? SystemColor::accent(dark) : (dark ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 40)));
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    // The knob is 20 - 4 = 16 across and keeps 2 from the track's edge on all sides, so its left
    // edge is at right - 18 when on and at left + 2 when off.
    const qreal knob = trackHeight - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus() && m_keyboardFocus) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(SystemColor::accent(dark), 2));
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), trackHeight / 2.0 + 2, trackHeight / 2.0 + 2);
    }
}

void SwitchButton::focusInEvent(QFocusEvent* event)
{
    // Set before the base handler, which asks for the repaint that reads it.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

/*
 * Draws a push button as bare coloured text, without the style's own button painting. The colour
 * is chosen at each paint from the tone, the palette's lightness and the enabled and pressed
 * states. The focus handler records how focus arrived, and the next paint reads that to decide on
 * a dotted frame.
 */
#include "ui/TextButton.h"

#include "ui/Style.h"

#include <QFocusEvent>
#include <QPainter>

TextButton::TextButton(Tone tone, const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_tone(tone)
{
    setFlat(true);
    // Keeps a dialog from making this button its default, which Return would press, merely because
    // it has focus.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Painting insets the text by 4 on each side, so a text 40 wide asks for 48; less would clip
    // it.
    return QSize(metrics.horizontalAdvance(text()) + 8, metrics.height() + 6);
}

QSize TextButton::minimumSizeHint() const
{
    return sizeHint();
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = Style::isDark(palette());
    QColor colour;
    switch (m_tone) {
    case Tone::accent:
        colour = SystemColor::accent(dark);
        break;
    case Tone::destructive:
        colour = SystemColor::red(dark);
        break;
    case Tone::secondary:
        colour = SystemColor::secondaryLabel(dark);
        break;
    }
    if (!isEnabled())
        colour = SystemColor::tertiaryLabel(dark);
    else if (isDown())
        colour.setAlphaF(colour.alphaF() * 0.6f);
    painter.setPen(colour);
    painter.setFont(font());
    const Qt::Alignment alignment = Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    painter.drawText(rect().adjusted(4, 0, -4, 0), int(alignment), text());
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(SystemColor::accent(dark), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TextButton::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QPushButton::focusInEvent(event);
}

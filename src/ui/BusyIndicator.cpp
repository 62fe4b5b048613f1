/*
 * Paints a ring of spokes whose darkest one moves on by one place at each timer tick. The timer
 * runs only between the show and hide events, so a hidden indicator causes no wake-ups. Each tick
 * only advances the step and asks for a repaint; the painting derives every spoke's shade from
 * that step.
 */
#include "ui/BusyIndicator.h"

#include "ui/Style.h"

#include <QPainter>
#include <cmath>

namespace {

constexpr int spokes = 8;

}  // namespace

BusyIndicator::BusyIndicator(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAccessibleName(tr("In progress"));
    m_turn.setInterval(100);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent*)
{
    m_turn.start();
}

void BusyIndicator::hideEvent(QHideEvent*)
{
    m_turn.stop();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = SystemColor::secondaryLabel(Style::isDark(palette()));
    const qreal outer = side / 2.0 - 1;
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the current step is the darkest; the ones behind it fade.
        const int age = (m_step - i + spokes) % spokes;
        // The age runs from 0 to 7, so the opacity falls from 1.0 to 0.23 and no spoke vanishes.
        colour.setAlphaF(1.0f - 0.11f * float(age));
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        // Angle 0 points up and grows clockwise, because y is negated below.
        const qreal angle = 2 * M_PI * i / spokes;
        painter.drawLine(QPointF(std::sin(angle) * outer * 0.45, -std::cos(angle) * outer * 0.45),
                         QPointF(std::sin(angle) * outer, -std::cos(angle) * outer));
    }
}

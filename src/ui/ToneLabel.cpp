/*
 * Keeps the text colour in step with tone and palette: construction, a new tone and a palette
 * change all end in recolour().
 */
#include "ui/ToneLabel.h"

#include "ui/Style.h"

#include <QEvent>

ToneLabel::ToneLabel(Tone tone, QWidget* parent)
    : QLabel(parent)
    , m_tone(tone)
{
    recolour();
}

void ToneLabel::setTone(Tone tone)
{
    m_tone = tone;
    recolour();
}

void ToneLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

void ToneLabel::recolour()
{
    const bool dark = Style::isDark(palette());
    QColor colour;
    switch (m_tone) {
    case Tone::label:
        colour = SystemColor::label(dark);
        break;
    case Tone::secondary:
        colour = SystemColor::secondaryLabel(dark);
        break;
    case Tone::destructive:
        colour = SystemColor::red(dark);
        break;
    }
    // setPalette() below sends another PaletteChange, which leads back here through changeEvent().
    // Stopping once the colour matches ends that loop.
    if (palette().color(QPalette::WindowText) == colour)
        return;
    QPalette shaded = palette();
    shaded.setColor(QPalette::WindowText, colour);
    setPalette(shaded);
}

/*
 * Turns an appearance flag into colours, fonts and the application palette. Colours start as
 * opaque RGB or as black or white ink at an opacity, and some of the Palette names pass on or thin
 * out the SystemColor ones. applicationPalette() writes the window colour that isDark() later
 * reads back, so the two have to agree on which side of half lightness each theme lies. noteLook()
 * bundles fonts with the colour functions themselves, so whoever draws a note calls them with the
 * flag it has.
 */
#include "ui/Style.h"

#include <QApplication>
#include <QFontDatabase>

namespace {

// Channels run from 0 to 255. The float divisor matters: in whole numbers 132 / 255 would be 0.
QColor rgb(int red, int green, int blue)
{
    return QColor::fromRgbF(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
}

// The system label colours are black or white at a fixed opacity, so they read on any fill.
QColor ink(bool dark, float opacity)
{
    return dark ? QColor::fromRgbF(1.0f, 1.0f, 1.0f, opacity) : QColor::fromRgbF(0.0f, 0.0f, 0.0f, opacity);
}

// Scales the alpha already there instead of replacing it: ink at 0.10 times 0.6 ends at 0.06. The
// colour comes by value, so the caller's own stays as it was.
QColor withOpacity(QColor color, float opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

namespace SystemColor {

QColor label(bool dark)
{
    return ink(dark, 0.85f);
}

QColor secondaryLabel(bool dark)
{
    return ink(dark, dark ? 0.55f : 0.50f);
}

QColor tertiaryLabel(bool dark)
{
    return ink(dark, dark ? 0.25f : 0.26f);
}

QColor quaternaryLabel(bool dark)
{
    return ink(dark, 0.10f);
}

QColor separator(bool dark)
{
    return ink(dark, 0.10f);
}

QColor accent(bool dark)
{
    return dark ? rgb(10, 132, 255) : rgb(0, 122, 255);
}

QColor red(bool dark)
{
    return dark ? rgb(255, 69, 58) : rgb(255, 59, 48);
}

} // namespace SystemColor

namespace Palette {

QColor avatarFill()
{
    return rgb(11, 87, 208);
}

QColor toastAction()
{
    return rgb(138, 180, 255);
}

QColor toastFill()
{
    return rgb(28, 28, 30);
}

QColor label(bool dark)
{
    return SystemColor::label(dark);
}

QColor tertiaryLabel(bool dark)
{
    return SystemColor::tertiaryLabel(dark);
}

QColor page(bool dark)
{
    return dark ? rgb(0, 0, 0) : rgb(242, 242, 247);
}

QColor card(bool dark)
{
    return dark ? rgb(28, 28, 30) : rgb(255, 255, 255);
}

QColor subtleFill(bool dark)
{
    return withOpacity(SystemColor::quaternaryLabel(dark), 0.6f);
}

} // namespace Palette

namespace Style {

bool isDark(const QPalette& palette)
{
    // The window greys set by applicationPalette() lie well apart: 50 / 255 is about 0.20 in dark,
    // 236 / 255 about 0.93 in light. A window colour moved across 0.5 would flip every widget that
    // asks here.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor selectedTint(bool dark)
{
    return withOpacity(SystemColor::accent(dark), selectedTintOpacity);
}

QPalette applicationPalette(bool dark)
{
    const QColor window = dark ? rgb(50, 50, 50) : rgb(236, 236, 236);
    const QColor button = dark ? rgb(80, 80, 82) : rgb(255, 255, 255);
    // This constructor derives the other roles from the two colours, so the roles set by hand
    // below have to come after it.
    QPalette palette(button, window);

    const QColor text = SystemColor::label(dark);
    const QColor faint = SystemColor::tertiaryLabel(dark);
    const QColor accent = SystemColor::accent(dark);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, dark ? rgb(255, 255, 255) : rgb(0, 0, 0));
    palette.setColor(QPalette::Base, dark ? rgb(30, 30, 30) : rgb(255, 255, 255));
    palette.setColor(QPalette::AlternateBase, dark ? rgb(42, 42, 42) : rgb(244, 245, 245));
    palette.setColor(QPalette::ToolTipBase, dark ? rgb(58, 58, 60) : rgb(255, 255, 255));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, faint);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, rgb(255, 255, 255));
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    // The calls above set a role for all colour groups, disabled included. The faint disabled text
    // has to be written after them, or they would overwrite it.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, faint);
    return palette;
}

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // A pixel size replaces the point size of the application font; the family stays.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont monospacedFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

QFont bodyFont()
{
    return systemFont(bodySize);
}

QFont subheadlineFont()
{
    return systemFont(subheadlineSize);
}

QFont headingTitleFont()
{
    return systemFont(headingTitleSize, QFont::Bold);
}

QFont headingSubtitleFont()
{
    return systemFont(headingSubtitleSize);
}

QFont rowTitleFont()
{
    // Made once: every row measures and paints with it.
    static const QFont font = systemFont(rowTitleSize);
    return font;
}

// Fixed on the first call, like rowTitleFont(): an application font set later does not reach
// either of them.
QFont rowSubtitleFont()
{
    static const QFont font = systemFont(rowSubtitleSize);
    return font;
}

NoteLook noteLook()
{
    NoteLook look;
    look.body = bodyFont();
    look.heading = systemFont(bodySize, QFont::DemiBold);
    look.tableHead = systemFont(subheadlineSize, QFont::DemiBold);
    look.tableCell = subheadlineFont();
    look.code = monospacedFont(subheadlineSize);
    look.checkBoxSize = subheadlineSize + 2;
    // The functions are stored here, not their results, so one look serves both appearances.
    look.isDark = isDark;
    look.label = Palette::label;
    look.secondaryLabel = SystemColor::secondaryLabel;
    look.tertiaryLabel = Palette::tertiaryLabel;
    look.subtleFill = Palette::subtleFill;
    look.separator = SystemColor::separator;
    look.accent = SystemColor::accent;
    return look;
}

} // namespace Style

#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The application's look: the named colours, the system colours they build on, the fonts, and
// the light and dark QPalette. Colours that follow the appearance take a `dark` flag; widgets
// pass isDark(palette()) at paint time, so a theme switch recolours them on the next paint.

// The named colours of the task pages.
namespace Palette {

QColor avatarFill();
QColor toastAction();
QColor toastFill();
QColor label(bool dark);
QColor tertiaryLabel(bool dark);
QColor page(bool dark);
QColor card(bool dark);
QColor subtleFill(bool dark);

} // namespace Palette

// The desktop's own colours, in the values of the platform the design was drawn on.
namespace SystemColor {

QColor label(bool dark);
QColor secondaryLabel(bool dark);
QColor tertiaryLabel(bool dark);
QColor quaternaryLabel(bool dark);
QColor separator(bool dark);
QColor accent(bool dark);

} // namespace SystemColor

namespace Style {

// Sizes in logical pixels.
inline constexpr int bodySize = 13;
inline constexpr int subheadlineSize = 11;
inline constexpr int headingTitleSize = 32;
inline constexpr int headingSubtitleSize = 14;

// The appearance a palette shows: the application palette is the only place that knows the
// theme, so a widget asks its own palette.
bool isDark(const QPalette& palette);

// The whole application's palette for the Fusion style.
QPalette applicationPalette(bool dark);

// The application font at a pixel size and weight.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The fixed-pitch system font at a pixel size.
QFont monospacedFont(int pixelSize);

QFont bodyFont();
QFont subheadlineFont();
QFont headingTitleFont();
QFont headingSubtitleFont();

} // namespace Style

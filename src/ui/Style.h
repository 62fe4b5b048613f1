#pragma once

#include "notes/NoteLook.h"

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
QColor red(bool dark);  // what destroys: the text of a destructive menu item

} // namespace SystemColor

namespace Style {

// Sizes in logical pixels.
inline constexpr int bodySize = 13;
inline constexpr int subheadlineSize = 11;
inline constexpr int calloutSize = 12;
inline constexpr int headingTitleSize = 32;
inline constexpr int headingSubtitleSize = 14;
inline constexpr int rowTitleSize = 15;
inline constexpr int rowSubtitleSize = 13;
// The text styles of the sign-in screen and the settings window.
inline constexpr int largeTitleSize = 26;
inline constexpr int title2Size = 17;
inline constexpr int title3Size = 15;
inline constexpr int headlineSize = 13;  // bold
inline constexpr int footnoteSize = 10;

// The page heading: title at most two lines, 3 between its lines, 16 below the block.
inline constexpr int headingTitleLines = 2;
inline constexpr int headingLineSpacing = 3;
inline constexpr int headingBottomPadding = 16;

// The task column: at most 680 wide, centred, with 20 on each side.
inline constexpr int columnMaxWidth = 680;
inline constexpr int columnPadding = 20;

// Card rows: at least 50 high, 12 of trailing padding, corners of radius 20 where a card opens or
// closes, 12 of page colour under the last row of a card, the accent at 16% over a selected row.
inline constexpr int cardMinHeight = 50;
inline constexpr int cardTrailingPadding = 12;
inline constexpr int cardRadius = 20;
inline constexpr int cardGap = 12;
inline constexpr float selectedTintOpacity = 0.16f;

// Leading padding and divider inset of the two kinds of card row.
struct CardInsets {
    int leading = 0;
    int dividerInset = 0;

    bool operator==(const CardInsets&) const = default;
};
// Task rows and the add field.
inline constexpr CardInsets taskCardInsets{8, 50};
// Header-like rows of the all-lists page (list header, "No tasks", New List); never selectable.
inline constexpr CardInsets headerCardInsets{12, 12};

// The appearance a palette shows: the application palette is the only place that knows the
// theme, so a widget asks its own palette.
bool isDark(const QPalette& palette);

// The tint laid over a selected card: the accent colour at selectedTintOpacity.
QColor selectedTint(bool dark);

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
// The title and subtitle of task rows, shared with the add field and the done section's header.
QFont rowTitleFont();
QFont rowSubtitleFont();

// How a rendered note is drawn in this palette and these sizes.
NoteLook noteLook();

} // namespace Style

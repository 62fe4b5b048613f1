#pragma once

#include <QRect>
#include <functional>
#include <optional>

// The few window-system calls the main window needs: finding the main window, its frame and the
// available part of its screen, and setting a new frame.
namespace WindowSystem {

// The width the main window is given before the inspector opens.
inline constexpr int inspectorWidth = 860;

// The frame a window of `frame` gets on a screen whose available part is `available`, or none when
// it is wide enough already: as wide as inspectorWidth allows on the screen, moved left only as far
// as needed to stay on it and never past its left edge; top and height unchanged.
std::optional<QRect> widenedFrame(const QRect& frame, const QRect& available);

// Widens the first top-level window whose object name contains "main" (when it is on a screen and
// narrower than inspectorWidth), then runs the completion, which runs in every case.
void widenMainWindow(const std::function<void()>& completion = {});

// widenMainWindow on the next turn of the event loop, once the current update has finished and the
// window has its frame.
void widenMainWindowLater();

} // namespace WindowSystem

/*
 * Makes the main window wide enough for the inspector. widenMainWindow finds the window, hands its
 * frame and its screen's available part to widenedFrame, which only computes, and applies the
 * rectangle that comes back. widenMainWindowLater runs the same path from the event loop, without
 * a completion.
 */
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace WindowSystem {

std::optional<QRect> widenedFrame(const QRect& frame, const QRect& available)
{
    if (frame.width() >= inspectorWidth)
        return std::nullopt;
    const int width = std::min(available.width(), inspectorWidth);
    // QRect::right() is one short of the edge; the arithmetic wants the edge itself.
    const int availableRight = available.x() + available.width();
    // On a screen 1920 wide from 0, a 600 wide frame at x = 1500 moves to 1920 - 860 = 1060; one
    // at 200 stays.
    const int x = std::max(available.x(), std::min(frame.x(), availableRight - width));
    return QRect(x, frame.y(), width, frame.height());
}

void widenMainWindow(const std::function<void()>& completion)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->objectName().contains(QLatin1String("main")))
            continue;
        QScreen* screen = window->isVisible() ? window->screen() : nullptr;
        if (screen) {
            const QRect frame = window->frameGeometry();
            if (const std::optional<QRect> widened = widenedFrame(frame, screen->availableGeometry())) {
                // The frame holds the window's decorations; the size set is that of its content.
                const int decoration = frame.width() - window->width();
                // move() takes the position of the outer frame, resize() the size of the content.
                window->move(widened->topLeft());
                window->resize(widened->width() - decoration, window->height());
                window->repaint();
            }
        }
        if (completion)
            completion();
        return;
    }
    if (completion)
        completion();
}

void widenMainWindowLater()
{
    QTimer::singleShot(0, qApp, [] { widenMainWindow(); });
}

} // namespace WindowSystem

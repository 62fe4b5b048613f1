/*
 * Tests the widening of the main window, both as a calculation on rectangles and on real widgets.
 * widenedFrame gives the new frame, or nullopt when the width already suffices; widenMainWindow
 * finds the widget to resize among those of the application and then calls the completion. That
 * call comes before widenMainWindow returns, even when there is no window to widen.
 */
#include "platform/WindowSystem.h"

#include "support/QtPrinters.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct WidenCase {
    const char* name;
    QRect frame;
    QRect available;
    // Empty when the frame is to stay as it is.
    std::optional<QRect> widened;
};

// The left edge moves only as far as needed and never past the screen's own. At x 900 a width of
// 860 would end at 1760 on a screen of 1440, so x becomes 1440 - 860 = 580. On the screen starting
// at 1440, the right limit is 2440, which gives 1580. Height and y stay unchanged.
TEST(WindowSystemTest, WidenedFrames)
{
    const WidenCase cases[] = {
        // Moved left just as far as the wider window needs to stay on the screen.
        {"near the right edge", {900, 100, 700, 500}, {0, 0, 1440, 900}, QRect(580, 100, 860, 500)},
        {"room to the right", {100, 50, 700, 500}, {0, 0, 1440, 900}, QRect(100, 50, 860, 500)},
        // A screen narrower than 860: as wide as the screen, at its left edge.
        {"narrow screen", {50, 0, 700, 500}, {0, 0, 800, 600}, QRect(0, 0, 800, 500)},
        {"screen not at 0", {2000, 10, 600, 400}, {1440, 0, 1000, 800}, QRect(1580, 10, 860, 400)},
        {"left of the screen", {1300, 10, 600, 400}, {1440, 0, 1000, 800}, QRect(1440, 10, 860, 400)},
        {"wide enough", {0, 0, 900, 500}, {0, 0, 1440, 900}, std::nullopt},
        {"exactly 860", {0, 0, 860, 500}, {0, 0, 1440, 900}, std::nullopt},
        {"one short", {0, 0, 859, 500}, {0, 0, 1440, 900}, QRect(0, 0, 860, 500)},
    };
    for (const WidenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowSystem::widenedFrame(c.frame, c.available), c.widened);
    }
}

TEST(WindowSystemTest, WidensTheMainWindowAndThenRunsTheCompletion)
{
    QWidget other;
    other.setObjectName(QStringLiteral("settings"));
    other.resize(300, 300);
    // A second visible window under another name, to show that only the one named "main" is
    // widened.
    other.show();
    QWidget window;
    window.setObjectName(QStringLiteral("main"));
    window.resize(600, 400);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QRect available = window.screen()->availableGeometry();
    bool completed = false;
    // Noted inside the completion, because a check made afterwards could not tell whether the
    // resize came first.
    bool widerWhenCompleted = false;
    WindowSystem::widenMainWindow([&] {
        completed = true;
        widerWhenCompleted = window.frameGeometry().width() > 600;
    });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(widerWhenCompleted);
    // A screen narrower than inspectorWidth caps the result at its own width.
    EXPECT_EQ(window.frameGeometry().width(), std::min(available.width(), WindowSystem::inspectorWidth));
    EXPECT_EQ(other.width(), 300);
}

TEST(WindowSystemTest, RunsTheCompletionWithoutAMainWindow)
{
    bool completed = false;
    WindowSystem::widenMainWindow([&] { completed = true; });
    EXPECT_TRUE(completed);

    QWidget hidden;
    hidden.setObjectName(QStringLiteral("main"));
    hidden.resize(600, 400);
    // Reset, or the result of the first call would satisfy the second check.
    completed = false;
    WindowSystem::widenMainWindow([&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(hidden.width(), 600);  // on no screen: left as it is
}

} // namespace

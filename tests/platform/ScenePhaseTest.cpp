#include "platform/ScenePhase.h"

#include "support/RunTask.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The phase is active exactly while the application is the active one and the window is shown and
// not minimised; every change of that is signalled once.
TEST(ScenePhaseTest, FollowsTheWindowAndTheApplication)
{
    QWidget window;
    ScenePhase* phase = ScenePhase::track(&window);
    EXPECT_EQ(phase->parent(), &window);
    EXPECT_FALSE(phase->active());  // not shown yet
    QSignalSpy changed(phase, &ScenePhase::activeChanged);

    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    runUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    EXPECT_TRUE(phase->active());

    window.showMinimized();
    runUntil([&] { return !phase->active(); });
    EXPECT_FALSE(phase->active());
    window.showNormal();
    window.activateWindow();
    runUntil([&] { return phase->active(); });
    EXPECT_TRUE(phase->active());

    window.hide();
    EXPECT_FALSE(phase->active());
    EXPECT_EQ(changed.count(), 4);
}

} // namespace

/*
 * Puts toasts into an AppStore and checks how the timer, the bar and the store answer. Most tests
 * build the store first and then a ToastController or a ToastBar on it; showToast starts the
 * controller's timer or makes the bar appear, while expire, undo and a click on the undo button
 * empty the store again. Expiry is called directly, so the tests never wait for a toast's time to
 * pass. The helpers for the duration and for the first line are checked on their own.
 */
#include "app/ToastBar.h"

#include "app/AppTestSupport.h"

#include "ui/Style.h"

#include <QImage>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ToastBarTest, DurationsDependOnUndo)
{
    EXPECT_EQ(toastDuration(true), 4000ms);
    EXPECT_EQ(toastDuration(false), 2200ms);
}

TEST(ToastBarTest, AToastGetsItsFullTimeOnTheContinuousClock)
{
    AppStore app;
    ToastController toasts(app.store());
    // The second argument is the undo action. With one the timer is set to 4000 ms; the next toast
    // has none and restarts it at 2200 ms.
    app.store().showToast(QStringLiteral("Done"), [] {});
    ASSERT_TRUE(toasts.timer().isActive());
    EXPECT_EQ(toasts.timer().interval(), 4000ms);

    app.store().showToast(QStringLiteral("Couldn't rename"));
    EXPECT_EQ(toasts.timer().interval(), 2200ms);

    toasts.expire();
    EXPECT_FALSE(app.store().toast());
    EXPECT_FALSE(toasts.timer().isActive());
}

TEST(ToastBarTest, TheTimeOfAReplacedToastDoesNotRemoveTheNewOne)
{
    AppStore app;
    ToastController toasts(app.store());
    app.store().showToast(QStringLiteral("Done"), [] {});
    // A toast made with the same text is a new toast with its own id and its own time.
    app.store().showToast(QStringLiteral("Done"), [] {});
    const QUuid second = app.store().toast()->id;
    EXPECT_TRUE(toasts.timer().isActive());

    // Another view setting the toast behind the controller's back: the old time must not clear it.
    Store::Toast other{QUuid::createUuid(), QStringLiteral("Other"), {}};
    // With the store's signals blocked the controller does not hear of this toast and still goes
    // by the one before it. Unblocking does not send the missed signal afterwards, so expire()
    // meets a toast it was not started for.
    QSignalBlocker blocker(&app.store());
    app.store().setToast(other);
    blocker.unblock();
    toasts.expire();
    ASSERT_TRUE(app.store().toast());
    EXPECT_EQ(app.store().toast()->text, QStringLiteral("Other"));
    EXPECT_NE(app.store().toast()->id, second);
}

TEST(ToastBarTest, UndoRunsOnceAndRemovesTheToast)
{
    AppStore app;
    ToastController toasts(app.store());
    int undone = 0;
    app.store().showToast(QStringLiteral("Done"), [&] { ++undone; });
    toasts.undo();
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(app.store().toast());
    EXPECT_FALSE(toasts.timer().isActive());
    // The toast is already gone, so a second undo and a late expiry must both do nothing, and the
    // counter stays at 1.
    toasts.undo();
    toasts.expire();
    EXPECT_EQ(undone, 1);
}

TEST(ToastBarTest, TheBarShowsTheTextOnOneLineAndUndoOnlyWhenThereIsOne)
{
    AppStore app;
    QWidget window;
    window.resize(400, 300);
    ToastBar bar(app.store(), &window);
    window.show();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_FALSE(bar.showing());

    app.store().showToast(QStringLiteral("List renamed"));
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.showing());
    EXPECT_FALSE(bar.undoButton()->isVisible());
    EXPECT_EQ(bar.shownText(), QStringLiteral("List renamed"));
    // Placed 24 above the bottom edge, centred.
    EXPECT_EQ((window.width() - bar.width()) / 2, bar.x());

    // Two hundred letters cannot fit into a window 400 wide, so the text has to be cut and end in
    // an ellipsis, U+2026.
    app.store().showToast(QString(200, u'w'), [] {});
    EXPECT_TRUE(bar.undoButton()->isVisible());
    EXPECT_LE(bar.width(), window.width());
    EXPECT_TRUE(bar.shownText().endsWith(QChar(0x2026)));

    QTest::mouseClick(bar.undoButton(), Qt::LeftButton);
    EXPECT_FALSE(app.store().toast());
    EXPECT_FALSE(bar.showing());
    EXPECT_FALSE(bar.undoButton()->isEnabled());  // fading out, it offers nothing more
}

TEST(ToastBarTest, InTheDarkTheCapsuleHasAnEdgeThatShowsOnBlack)
{
    AppStore app;
    QWidget window;
    window.setPalette(Style::applicationPalette(true));
    window.resize(400, 300);
    ToastBar bar(app.store(), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    app.store().showToast(QStringLiteral("Done"));
    const QImage image = bar.grab().toImage();
    // Across the middle from the left: the shadow, then the capsule's edge, then its fill.
    int brightest = 0;
    const int y = image.height() / 2;
    // The bounds come from the image and not from the bar, because on a high-density screen grab()
    // returns more pixels than the widget is wide.
    for (int x = 0; x < image.width() / 4; ++x)
        brightest = std::max(brightest, image.pixelColor(x, y).lightness());
    // Lightness runs from 0 to 255. With a fill of 40, for example, some pixel on the way in would
    // have to reach at least 66.
    EXPECT_GT(brightest, Palette::toastFill().lightness() + 25);
    window.setPalette(Style::applicationPalette(false));
}

TEST(ToastBarTest, ATextIsHeldToItsFirstLine)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    // CR LF counts as one break, and a break at the very end still adds the ellipsis. A text that
    // starts with a break has an empty first line, so only the ellipsis is left, while an empty
    // text gets none.
    const Case cases[] = {
        {"Done", "Done"},
        {"", ""},
        {"Couldn't save\nThe server said no", "Couldn't save…"},
        {"Line one\r\nLine two", "Line one…"},
        {"ends with a break\n", "ends with a break…"},
        {"\nstarts with one", "…"},
        {"paragraph\u2029next", "paragraph…"},
        {"tab\tand spaces  stay", "tab\tand spaces  stay"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toastLine(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

TEST(ToastBarTest, TheBarSpeaksTheWholeTextAndKeepsTheUndoColourWhileFading)
{
    AppStore app;
    QWidget window;
    window.resize(400, 300);
    ToastBar bar(app.store(), &window);
    window.show();

    app.store().showToast(QStringLiteral("Done"), [] {});
    const int oneLine = bar.sizeHint().height();
    app.store().showToast(QStringLiteral("Couldn't save\nThe server said no"), [] {});
    EXPECT_EQ(bar.shownText(), QStringLiteral("Couldn't save…"));
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Couldn't save\nThe server said no"));
    EXPECT_EQ(bar.objectName(), QStringLiteral("toast"));
    // One line high: the capsule keeps its height.
    EXPECT_EQ(bar.sizeHint().height(), oneLine);

    app.store().setToast(std::nullopt);
    ASSERT_FALSE(bar.undoButton()->isEnabled());
    // The disabled colour group is set too, otherwise the button's label would change colour as
    // soon as the fade begins.
    EXPECT_EQ(bar.undoButton()->palette().color(QPalette::Disabled, QPalette::ButtonText), Palette::toastAction());
}

} // namespace

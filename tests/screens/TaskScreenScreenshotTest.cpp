/*
 * Fills a store by hand, shows a TaskScreen over it in a window and grabs that window once for
 * each appearance. The grabbed image is used twice: it is saved as a file, and it is sampled for
 * the link's colour by mapping a row's rectangle from the list to the window and on to image
 * pixels. The done section is opened before the grab, because the image is a fixed copy of that
 * moment.
 */
#include "screens/TaskScreen.h"

#include "support/TaskTestSupport.h"

#include "screens/DoneSection.h"
#include "ui/Nav.h"
#include "ui/Style.h"
#include "ui/TaskListView.h"

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An Inbox of eight tasks (one with a note, one with a link in its title, one just checked off)
// with its done section shown, rendered in light and dark to "screenshots/inbox-page-light.png" and
// "screenshots/inbox-page-dark.png" beside the test binary, to be looked at.
class InboxScreenshot : public ::testing::TestWithParam<bool> {};

TEST_P(InboxScreenshot, ShowsTheRowsTheDoneSectionAndItsLinks)
{
    const bool dark = GetParam();
    QuietStore quiet;
    Store& store = *quiet.store;
    State state;
    state.today = QStringLiteral("2024-05-02");
    state.lists = {TaskList{7, QStringLiteral("Work"), 2, 0}};
    // Agrees with the three tasks put into the done view below, so the counter and the rows tell
    // the same story.
    state.counts.inboxDone = 3;
    store.setState(state);
    TaskItem noted = task("Call the plumber about the kitchen sink");
    noted.note = QStringLiteral("Ask for **Tuesday** morning, see https://www.example.com/opening-hours");
    TaskItem linked = task("Read https://www.qt.io/blog/qt-6.4-released before Friday");
    TaskItem checked = task("Buy milk", true);
    checked.doneAt = QDateTime::currentDateTimeUtc();
    TaskItem longTitle = task("Write the quarterly report for the board, with the numbers from finance and the notes from "
                              "the offsite, and send it round before the meeting");
    const QList<TaskItem> inbox{task("Renew passport"), noted,          linked, checked, task("Book flights to Lisbon"),
                                longTitle,              task("Water the plants"), task("Pick up the dry cleaning")};
    const QList<TaskItem> done{task("Pay the electricity bill", true), task("Return the library books", true),
                               task("Send the birthday card", true)};
    store.setViews({{QStringLiteral("inbox"), inbox}, {QStringLiteral("done:inbox"), done}});
    store.setLoaded({QStringLiteral("inbox"), QStringLiteral("done:inbox")});
    Nav nav;
    // One row is selected, so the picture shows the selected look as well.
    nav.setSelection({taskId("Book flights to Lisbon")});

    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.setPalette(Style::applicationPalette(dark));
    auto* page = new TaskScreen(store, nav, QStringLiteral("inbox"));
    window.setCentralWidget(page);
    window.resize(900, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    page->doneSection().toggle();
    // Lets the events posted by the toggle run, so that the grab and the row positions include the
    // opened section.
    QCoreApplication::processEvents();

    const QImage image = window.grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    // image.save does not create folders, so the folder is made first; mkpath also succeeds when
    // it is already there.
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/inbox-page-dark.png") : QStringLiteral("/inbox-page-light.png"))));

    // Every row is in view, down to Clear Done.
    TaskListView* list = page->list();
    const QModelIndex clear = list->rows().indexOfRow(DoneSection::clearId);
    ASSERT_TRUE(clear.isValid());
    EXPECT_LT(list->visualRect(clear).bottom(), list->viewport()->height());
    // The link is drawn in the accent colour somewhere along its row.
    const QModelIndex linkRow = list->rows().indexOfRow(QStringLiteral("task:inbox:") + linked.id.toString(QUuid::WithoutBraces));
    // visualRect is relative to the viewport while the image covers the whole window, hence the
    // shift.
    const QRect rect = list->visualRect(linkRow).translated(list->viewport()->mapTo(&window, QPoint(0, 0)));
    const qreal ratio = image.devicePixelRatio();
    const QColor accent = SystemColor::accent(dark);
    int accentPixels = 0;
    for (int x = rect.left(); x < rect.right(); ++x) {
        for (int y = rect.top(); y < rect.bottom(); ++y) {
            // Image pixels are finer than window units on a scaled display: at a ratio of 2 the
            // point (100, 50) reads pixel (200, 100).
            const QColor pixel = image.pixelColor((QPointF(x, y) * ratio).toPoint());
            // Smoothed text edges blend with the background, so a pixel counts when each channel
            // is less than 40 away from the accent.
            if (qAbs(pixel.red() - accent.red()) < 40 && qAbs(pixel.green() - accent.green()) < 40
                && qAbs(pixel.blue() - accent.blue()) < 40)
                ++accentPixels;
        }
    }
    EXPECT_GT(accentPixels, 10);
}

// false renders the light page and true the dark one; the names end up in the test names.
INSTANTIATE_TEST_SUITE_P(Appearances, InboxScreenshot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace

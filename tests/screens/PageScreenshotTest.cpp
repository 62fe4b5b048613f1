#include "screens/TaskScreen.h"

#include "support/TaskTestSupport.h"

#include "ui/Nav.h"
#include "ui/Style.h"
#include "ui/TaskCards.h"
#include "ui/TaskListView.h"

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Renders an Inbox page with a few cards in light and dark to PNG files beside the test binary
// ("screenshots/frame-inbox-light.png", "screenshots/frame-inbox-dark.png"), and checks the colours that the
// cards and the page must have.
class PageScreenshot : public ::testing::TestWithParam<bool> {};

TEST_P(PageScreenshot, PaintsPageCardsAndSelectionInTheirColours)
{
    const bool dark = GetParam();
    QuietStore quiet;
    Store& store = *quiet.store;
    State state;
    state.today = QStringLiteral("2024-05-02");
    state.lists = {TaskList{7, QStringLiteral("Work"), 1, 0}};
    state.counts.inboxDone = 4;
    store.setState(state);
    TaskItem noted = task("Call the plumber about the kitchen sink");
    noted.note = QStringLiteral("Ask for **Tuesday** morning");
    TaskItem done = task("Buy milk", true);
    done.doneAt = QDateTime::currentDateTimeUtc();
    store.setViews({{QStringLiteral("inbox"), {task("Renew passport"), noted, done, task("Book flights to Lisbon")}}});
    store.setLoaded({QStringLiteral("inbox")});
    Nav nav;
    nav.setSelection({taskId("Book flights to Lisbon")});

    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.setPalette(Style::applicationPalette(dark));
    auto* page = new TaskScreen(store, nav, QStringLiteral("inbox"));
    window.setCentralWidget(page);
    window.resize(1000, 680);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(nav.selection(), QSet<QUuid>{taskId("Book flights to Lisbon")});  // a new page keeps it
    const QImage image = window.grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/frame-inbox-dark.png") : QStringLiteral("/frame-inbox-light.png"))));

    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](QPoint point) { return image.pixelColor((QPointF(point) * ratio).toPoint()).rgb(); };
    TaskListView* list = page->list();
    const QPoint origin = list->viewport()->mapTo(&window, QPoint(0, 0));
    const auto rowRect = [&](const QString& name) {
        const QModelIndex index = list->rows().indexOfRow(QStringLiteral("task:inbox:") + taskId(name).toString(QUuid::WithoutBraces));
        return list->visualRect(index).translated(origin);
    };

    // Outside the column, and in the gap under the last card: the page.
    const QRect first = rowRect(QStringLiteral("Renew passport"));
    EXPECT_EQ(at(QPoint(first.left() + 5, first.center().y())), Palette::page(dark).rgb());
    const QRect last = rowRect(QStringLiteral("Book flights to Lisbon"));
    EXPECT_EQ(at(QPoint(last.center().x(), last.bottom() - 4)), Palette::page(dark).rgb());
    // Inside a card, right of the text: the card; the selected card is tinted.
    const Cards::CardGeometry card = Cards::cardGeometry(first, true, false, Style::taskCardInsets);
    EXPECT_EQ(at(QPoint(card.card.right() - 30, card.card.center().y())), Palette::card(dark).rgb());
    const Cards::CardGeometry selected = Cards::cardGeometry(last, false, true, Style::taskCardInsets);
    EXPECT_NE(at(QPoint(selected.card.right() - 30, selected.card.center().y())), Palette::card(dark).rgb());
    // The column is 680 wide and centred in the 1000-wide list.
    EXPECT_EQ(card.card.width(), 680);
    EXPECT_EQ(card.card.left() - origin.x(), (list->viewport()->width() - 680) / 2);
}

INSTANTIATE_TEST_SUITE_P(Appearances, PageScreenshot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace

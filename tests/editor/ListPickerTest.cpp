/*
 * Tests the chips that choose a task's list, first as values computed from a state, then as a
 * widget that follows a store. The lists of the state come after a fixed Inbox chip, which has no
 * id because it stands for no list. A click only reports the chip's id to the callback; the
 * highlight moves when setSelected is called.
 */
#include "editor/ListPicker.h"

#include "support/TaskTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The tests rely on these ids: 3 and 7 exist, 9 does not.
State twoLists()
{
    State state;
    state.lists = {TaskList{3, QStringLiteral("Home"), 0, 0}, TaskList{7, QStringLiteral("Side projects"), 0, 0}};
    return state;
}

TEST(ListPickerTest, ChipsAreTheInboxThenTheListsWithTheSelectedOneHighlighted)
{
    // Reduces the chips to their marks in order, so a row of the table reads Inbox, Home, Side
    // projects.
    const auto highlighted = [](const QList<PickerChip>& chips) {
        QList<bool> marks;
        for (const PickerChip& chip : chips)
            marks.append(chip.highlighted);
        return marks;
    };
    struct Case {
        std::optional<qint64> selected;
        QList<bool> highlighted;
    };
    const Case cases[] = {
        {std::nullopt, {true, false, false}},
        {7, {false, false, true}},
        {9, {false, false, false}},  // a list that is gone: nothing, not even the Inbox
    };
    for (const Case& c : cases) {
        // The -1 only labels the Inbox case in a failure message.
        SCOPED_TRACE(c.selected.value_or(-1));
        EXPECT_EQ(highlighted(pickerChips(twoLists(), c.selected)), c.highlighted);
    }

    const QList<PickerChip> chips = pickerChips(twoLists(), 3);
    // Stops the test on a wrong count, since the lines below index the list.
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0], (PickerChip{"Inbox", "list-Inbox", std::nullopt, false}));
    EXPECT_EQ(chips[1], (PickerChip{"Home", "list-Home", 3, true}));
    EXPECT_EQ(chips[2], (PickerChip{"Side projects", "list-Side projects", 7, false}));  // the space stays

    // Before there is any state the Inbox chip is there already, and highlighted.
    EXPECT_EQ(pickerChips(std::nullopt, std::nullopt),
              (QList<PickerChip>{{"Inbox", "list-Inbox", std::nullopt, true}}));
}

TEST(ListPickerTest, EveryClickPicksItsListTheHighlightedOneToo)
{
    QuietStore quiet;
    quiet.store->setState(twoLists());
    QList<std::optional<qint64>> picks;
    ListPicker picker(*quiet.store, 7, [&](std::optional<qint64> id) { picks.append(id); });
    // The height depends on how the chips wrap, so it is asked for at the width the picker gets.
    picker.resize(300, picker.heightForWidth(300));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));

    auto* side = picker.findChild<ListChip*>(QStringLiteral("list-Side projects"));
    auto* inbox = picker.findChild<ListChip*>(QStringLiteral("list-Inbox"));
    ASSERT_TRUE(side && inbox);
    QTest::mouseClick(side, Qt::LeftButton);
    QTest::mouseClick(inbox, Qt::LeftButton);
    EXPECT_EQ(picks, (QList<std::optional<qint64>>{7, std::nullopt}));
    // The picker's owner moves the highlight; a click does not.
    EXPECT_TRUE(side->highlighted());
    EXPECT_FALSE(inbox->highlighted());

    picker.setSelected(std::nullopt);
    EXPECT_TRUE(inbox->highlighted());
    EXPECT_FALSE(side->highlighted());
}

TEST(ListPickerTest, FollowsTheListsOfTheStore)
{
    QuietStore quiet;
    ListPicker picker(*quiet.store, std::nullopt, {});
    // Asks the picker for its chips at each call, so every check reads what the latest setState
    // left.
    const auto names = [&] {
        QStringList shown;
        for (const ListChip* chip : picker.chips())
            shown.append(chip->text());
        return shown;
    };
    EXPECT_EQ(names(), QStringList{"Inbox"});
    quiet.store->setState(twoLists());
    EXPECT_EQ(names(), (QStringList{"Inbox", "Home", "Side projects"}));
    // The ids and the number of lists stay the same, so a picker that compared only those would
    // keep the old name.
    State renamed = twoLists();
    renamed.lists[0].name = QStringLiteral("House");
    quiet.store->setState(renamed);
    EXPECT_EQ(names(), (QStringList{"Inbox", "House", "Side projects"}));
}

TEST(ListPickerTest, ALongNameWrapsInsteadOfWideningTheRow)
{
    QuietStore quiet;
    State state;
    state.lists = {TaskList{1, QStringLiteral("A list with a name far too long to stand on one row of a narrow column"), 0, 0}};
    quiet.store->setState(state);
    ListPicker picker(*quiet.store, std::nullopt, {});
    picker.resize(160, picker.heightForWidth(160));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // The long name comes last, after the Inbox, whose one-line chip is the measure for the
    // wrapped height.
    const ListChip* chip = picker.chips().last();
    EXPECT_LE(chip->geometry().right(), 160);
    EXPECT_GT(chip->height(), picker.chips().first()->height());
    EXPECT_GE(picker.height(), chip->geometry().bottom());
}

} // namespace

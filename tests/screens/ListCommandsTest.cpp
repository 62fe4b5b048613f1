/*
 * Tests the commands for a single list apart from any page. The rename dialog is opened on a bare
 * widget, its buttons are clicked, and the callback records what was handed on. The menu functions
 * are called directly: listMenuItems chooses the items from the list's place among the others, and
 * listMenuMove turns a move into a reorder.
 */
#include "screens/ListCommands.h"

#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Searches the whole widget tree below the dialog and matches the text exactly. The result is null
// if no button has that text.
QAbstractButton* buttonLabelled(QWidget& dialog, const QString& text)
{
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

TEST(RenameListDialog, RenameHandsOnTheTextAtThePressUntrimmed)
{
    QWidget parent;
    parent.show();
    // Stays empty until the callback runs, so a call with blank text can be told from no call at
    // all.
    std::optional<QString> renamed;
    QPointer<QDialog> dialog = openRenameListDialog(&parent, QStringLiteral("Errands"),
                                                    [&](const QString& name) { renamed = name; });
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("renameListName"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Errands"));
    field->setText(QStringLiteral("  "));
    QAbstractButton* rename = buttonLabelled(*dialog, QStringLiteral("Rename"));
    ASSERT_TRUE(rename);
    EXPECT_TRUE(rename->isEnabled());
    rename->click();
    EXPECT_EQ(renamed, QStringLiteral("  "));
    // The closed dialog is deleted through a posted event, and no event loop runs here to deliver
    // it. Sending those events by hand lets the QPointer turn null before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

TEST(RenameListDialog, CancelHandsOnNothing)
{
    QWidget parent;
    parent.show();
    bool renamed = false;
    QPointer<QDialog> dialog = openRenameListDialog(&parent, QStringLiteral("Errands"), [&](const QString&) { renamed = true; });
    buttonLabelled(*dialog, QStringLiteral("Cancel"))->click();
    EXPECT_FALSE(renamed);
    EXPECT_FALSE(dialog->isVisible());
}

// ---- The list menu of the all-lists page ----

using Action = ListMenuItem::Action;

// Ids rise by one from 11, so the list at position p has id 11 + p. The menu cases rely on this.
QList<TaskList> fiveLists()
{
    QList<TaskList> lists;
    for (qint64 id : {11, 12, 13, 14, 15})
        lists.append(TaskList{id, QStringLiteral("L%1").arg(id), 0, 0});
    return lists;
}

QList<Action> actionsOf(const QList<ListMenuItem>& items)
{
    QList<Action> actions;
    for (const ListMenuItem& item : items)
        actions.append(item.action);
    return actions;
}

struct MenuCase {
    const char* name;
    qsizetype count;  // lists 11, 12, ... of which the menu is for 11 + position
    // May lie beyond count, which gives a list that is not among the others.
    qint64 position;
    QList<Action> actions;
};

class ListMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ListMenu, OffersTheMovesThePositionAllows)
{
    const MenuCase& c = GetParam();
    const QList<TaskList> lists = fiveLists().mid(0, c.count);
    // Carries the id of an entry but not its name: for position 1 this is 12 with "L", while the
    // entry is called "L12". The place must therefore be found by id.
    const TaskList list{11 + c.position, QStringLiteral("L"), 0, 0};
    EXPECT_EQ(actionsOf(listMenuItems(list, lists)), c.actions);
}

// With two lists and position 3 the id is 14, which is neither 11 nor 12, so no move is offered.
// The done counts are zero in all these cases, so no clear item appears either.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListMenu,
    ::testing::Values(
        MenuCase{"First", 3, 0, {Action::rename, Action::moveDown, Action::moveToInbox, Action::separator, Action::remove}},
        MenuCase{"Middle", 3, 1,
                 {Action::rename, Action::moveUp, Action::moveDown, Action::moveToInbox, Action::separator, Action::remove}},
        MenuCase{"Last", 3, 2, {Action::rename, Action::moveUp, Action::moveToInbox, Action::separator, Action::remove}},
        MenuCase{"Single", 1, 0, {Action::rename, Action::moveToInbox, Action::separator, Action::remove}},
        MenuCase{"NotAmongTheLists", 2, 3, {Action::rename, Action::moveToInbox, Action::separator, Action::remove}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return info.param.name; });

TEST(ListMenu, TextsAndSymbolsAndTheClearDoneItemWithTheServersCount)
{
    const TaskList home{12, QStringLiteral("Home"), 2, 4};
    const QList<ListMenuItem> items = listMenuItems(home, fiveLists());
    const QList<ListMenuItem> expected{
        {Action::rename, QStringLiteral("Rename"), QStringLiteral("pencil"), false},
        {Action::moveUp, QStringLiteral("Move Up"), QStringLiteral("arrow.up"), false},
        {Action::moveDown, QStringLiteral("Move Down"), QStringLiteral("arrow.down"), false},
        {Action::moveToInbox, QStringLiteral("Move All to Inbox"), QStringLiteral("tray"), false},
        {Action::clearDone, QStringLiteral("Clear Done (4)"), QStringLiteral("checkmark.circle.badge.xmark"), false},
        {Action::separator, QString(), QString(), false},
        {Action::remove, QStringLiteral("Delete"), QStringLiteral("trash"), true},
    };
    EXPECT_EQ(items, expected);
    EXPECT_EQ(clearDoneTitle(home), QStringLiteral("Clear 4 done tasks in Home?"));
    // One done task takes the singular.
    EXPECT_EQ(clearDoneTitle(TaskList{12, QStringLiteral("Home"), 0, 1}), QStringLiteral("Clear 1 done task in Home?"));
    EXPECT_EQ(clearDoneTitle(TaskList{12, QStringLiteral("Home"), 0, 3}), QStringLiteral("Clear 3 done tasks in Home?"));
}

// The second number is a gap counted before the list is taken out. Moving index 2 up puts it in
// gap 1, before its upper neighbour. Moving it down gives gap 4, past index 3, because gap 3 is
// where it already stands.
TEST(ListMenu, MovesGoOnePlaceByTheReordersOffsetRule)
{
    const QList<TaskList> lists = fiveLists();
    EXPECT_EQ(listMenuMove(lists[2], lists, Action::moveUp), (ListReorder{{2}, 1}));
    EXPECT_EQ(listMenuMove(lists[2], lists, Action::moveDown), (ListReorder{{2}, 4}));
    EXPECT_EQ(listMenuMove(lists[0], lists.mid(0, 2), Action::moveDown), (ListReorder{{0}, 2}));
    // The list with id 15 is not among the first two, so there is no place to move it from. An
    // action that is not a move gives no reorder either.
    EXPECT_EQ(listMenuMove(lists[4], lists.mid(0, 2), Action::moveUp), std::nullopt);
    EXPECT_EQ(listMenuMove(lists[1], lists, Action::rename), std::nullopt);
}

} // namespace

/*
 * Checks the question asked before a list is deleted, the menu offered for tasks, the rows that
 * stand for tasks, and the cache that reuses those rows between rebuilds. The menu tests compare
 * the item tree as one string, then run items against a store that holds the same tasks, and last
 * trigger the actions of a real QMenu. The row tests settle what taskRows gives for a group, and
 * the cache tests then take it as the reference. A rebuild hands the rows shown so far to
 * beginRebuild, asks for rows group by group, and ends with endRebuild on the finished list.
 */
#include "screens/Rows.h"

#include "support/TaskTestSupport.h"
#include "ui/MenuStyle.h"

#include "screens/ListCommands.h"

#include <QAction>
#include <QRandomGenerator>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// ---- deleteListTitle ----

struct TitleCase {
    // Becomes the end of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    std::optional<TaskList> list;
    QString title;
};

class DeleteListTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(DeleteListTitle, NamesTheListAndCountsItsTasks)
{
    EXPECT_EQ(deleteListTitle(GetParam().list), GetParam().title);
}

// Open and done counts are separate so that the cases can show the title using their sum:
// errands(2, 3) must give "5 tasks".
TaskList errands(qint64 open, qint64 done)
{
    return TaskList{4, QStringLiteral("Errands"), open, done};
}

// A sum of 0 leaves the tasks out, 1 gives "its task" without a number, and from 2 on the number
// is written. 1000 + 234 comes out as 1234, without a thousands separator. The name goes in
// unchanged, so one that ends in a question mark gives two of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteListTitle,
    ::testing::Values(TitleCase{"NoList", std::nullopt, QStringLiteral("Delete this list?")},
                      TitleCase{"NoTasks", errands(0, 0), QStringLiteral("Delete Errands?")},
                      TitleCase{"OneOpen", errands(1, 0), QStringLiteral("Delete Errands and its task?")},
                      TitleCase{"OneDone", errands(0, 1), QStringLiteral("Delete Errands and its task?")},
                      TitleCase{"OpenAndDone", errands(2, 3), QStringLiteral("Delete Errands and its 5 tasks?")},
                      TitleCase{"NoGrouping", errands(1000, 234), QStringLiteral("Delete Errands and its 1234 tasks?")},
                      TitleCase{"NameAsStored", TaskList{1, QStringLiteral("\"Q3\" plans?"), 0, 0},
                                QStringLiteral("Delete \"Q3\" plans??")}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

// ---- TaskMenu ----

const QList<TaskList> lists{{1, QStringLiteral("Work"), 0, 0}, {2, QStringLiteral("Home"), 0, 0}};

// Each item as "text" with "(off)" when disabled, "!" when destructive; a submenu lists its
// items in brackets; "-" is a divider.
QString describe(const QList<TaskMenuItem>& items)
{
    QStringList parts;
    for (const TaskMenuItem& item : items) {
        if (item.kind == TaskMenuItem::Kind::separator) {
            parts.append(QStringLiteral("-"));
            continue;
        }
        // The marks have a fixed order, "(off)" before "!", which the expected strings rely on.
        QString part = item.text + (item.enabled ? QString() : QStringLiteral("(off)"))
            + (item.destructive ? QStringLiteral("!") : QString());
        // The brackets follow the submenu's own text without a space, as in "Move to…[Inbox(off)
        // Work Home]".
        if (item.kind == TaskMenuItem::Kind::submenu)
            part += QStringLiteral("[") + describe(item.items) + QStringLiteral("]");
        parts.append(part);
    }
    return parts.join(QStringLiteral(" "));
}

struct MenuCase {
    const char* name;
    QList<TaskItem> tasks;
    QList<TaskList> lists;
    QString menu;
};

// Its cases run as Cases/TaskMenuItems, so the plain TEST of the same name further down does not
// mix two fixtures in one suite.
class TaskMenuItems : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TaskMenuItems, OfferWhatTheTasksAllow)
{
    EXPECT_EQ(describe(taskMenuItems(GetParam().tasks, GetParam().lists)), GetParam().menu);
}

// One open task is enough for "Done" and the submenu; only an all-done selection gets "Reopen",
// and that without a move. A target is off when every open task is already there. Done tasks do
// not count for this: with "a" open in Work and "b" done in the Inbox, Work is off and Inbox is
// on. With open tasks in two lists, no target is off.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskMenuItems,
    ::testing::Values(
        MenuCase{"None", {}, lists, QString()},
        MenuCase{"OnlyDone", {task("a", true), task("b", true, 1)}, lists, QStringLiteral("Reopen - Delete!")},
        MenuCase{"OpenInTheInbox", {task("a"), task("b")}, lists,
                 QStringLiteral("Done Move to…[Inbox(off) Work Home] - Delete!")},
        MenuCase{"OpenInWorkOneDoneInTheInbox", {task("a", false, 1), task("b", true)}, lists,
                 QStringLiteral("Done Move to…[Inbox Work(off) Home] - Delete!")},
        MenuCase{"OpenInTwoLists", {task("a", false, 1), task("b", false, 2)}, lists,
                 QStringLiteral("Done Move to…[Inbox Work Home] - Delete!")},
        MenuCase{"NoLists", {task("a")}, {}, QStringLiteral("Done Move to…[Inbox(off)] - Delete!")}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return info.param.name; });

// Positions in the menu of an open task: 0 Done, 1 the submenu, 2 the divider, 3 Delete. In the
// submenu 0 is the Inbox and the lists follow.
TEST(TaskMenuItems, CarryTheirSymbols)
{
    const QList<TaskMenuItem> open = taskMenuItems({task("a")}, lists);
    EXPECT_EQ(open[0].symbol, QStringLiteral("checkmark.circle"));
    EXPECT_EQ(open[1].symbol, QStringLiteral("folder"));
    EXPECT_EQ(open[1].items[0].symbol, QStringLiteral("tray"));
    EXPECT_TRUE(open[1].items[1].symbol.isEmpty());
    EXPECT_EQ(open[3].symbol, QStringLiteral("trash"));
    EXPECT_EQ(taskMenuItems({task("a", true)}, lists)[0].symbol, QStringLiteral("circle"));
}

class TaskMenuActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        State state;
        state.lists = lists;
        store().setState(state);
        store().setViews({{QStringLiteral("inbox"), {task("inboxOpen")}},
                          {QStringLiteral("list:1"), {task("workOpen", false, 1)}},
                          {QStringLiteral("list:2"), {task("homeOpen", false, 2)}},
                          {QStringLiteral("done"), {task("doneOne", true, 1)}}});
        // The same names give the same ids as in the views above, so an item run on these copies
        // finds its tasks in the store.
        tasks = {task("inboxOpen"), task("workOpen", false, 1), task("homeOpen", false, 2), task("doneOne", true, 1)};
    }

    Store& store() { return *quiet.store; }
    // The task must still be in the store, because the lookup is dereferenced unchecked. An empty
    // result means the Inbox.
    std::optional<qint64> listOf(const char* name) { return store().taskByID(taskId(name))->listId; }

    // Looks at each item and then at the items directly inside it; the first match wins. It
    // returns a copy, since the list it searches is gone after the loop.
    TaskMenuItem find(const QString& text)
    {
        for (const TaskMenuItem& item : taskMenuItems(tasks, lists)) {
            if (item.text == text)
                return item;
            for (const TaskMenuItem& inner : item.items) {
                if (inner.text == text)
                    return inner;
            }
        }
        // ADD_FAILURE records the failure and goes on; FAIL would return without a value, which
        // this function cannot do.
        ADD_FAILURE() << "no item " << text.toStdString();
        return {};
    }

    QuietStore quiet;
    QList<TaskItem> tasks;
};

// The selection already holds a done task, so the loop also shows that "Done" does not toggle.
TEST_F(TaskMenuActions, DoneChecksOffOnlyTheOpenTasks)
{
    runTaskMenuItem(store(), tasks, find(QStringLiteral("Done")));
    for (const char* name : {"inboxOpen", "workOpen", "homeOpen", "doneOne"})
        EXPECT_TRUE(store().taskByID(taskId(name))->done) << name;
    // Stops here if there is no toast, as the next line dereferences it.
    ASSERT_TRUE(store().toast());
    EXPECT_EQ(store().toast()->text, QStringLiteral("Done"));
}

// doneOne is in list 1 from the start, so its list alone could not tell whether it was moved too.
// The count of pending changes does: 2, for inboxOpen and homeOpen.
TEST_F(TaskMenuActions, MovingToAListMovesOnlyOpenTasksNotThereYet)
{
    runTaskMenuItem(store(), tasks, find(QStringLiteral("Work")));
    EXPECT_EQ(listOf("inboxOpen"), 1);
    EXPECT_EQ(listOf("homeOpen"), 1);
    EXPECT_EQ(listOf("workOpen"), 1);
    EXPECT_EQ(store().pending().size(), 2);  // only the two that moved
    EXPECT_EQ(store().views().value(QStringLiteral("done")).first().listId, 1);  // done tasks are never moved
}

TEST_F(TaskMenuActions, MovingToTheInboxLeavesInboxTasksAlone)
{
    runTaskMenuItem(store(), tasks, find(QStringLiteral("Inbox")));
    EXPECT_EQ(listOf("workOpen"), std::nullopt);
    EXPECT_EQ(listOf("homeOpen"), std::nullopt);
    // Here a moved done task would show, because its list would be empty instead of 1.
    EXPECT_EQ(store().taskByID(taskId("doneOne"))->listId, 1);
}

TEST_F(TaskMenuActions, DeleteDeletesOpenAndDoneTasks)
{
    runTaskMenuItem(store(), tasks, find(QStringLiteral("Delete")));
    for (const char* name : {"inboxOpen", "workOpen", "homeOpen", "doneOne"})
        EXPECT_FALSE(store().taskByID(taskId(name))) << name;
}

TEST_F(TaskMenuActions, ReopenReopensEveryTask)
{
    // Needs a selection of its own: the fixture's tasks include open ones, for which the first
    // item is "Done".
    const QList<TaskItem> done{task("doneOne", true, 1)};
    runTaskMenuItem(store(), done, taskMenuItems(done, lists).first());
    EXPECT_FALSE(store().taskByID(taskId("doneOne"))->done);
}

TEST_F(TaskMenuActions, TheQMenuRunsTheItems)
{
    QMenu menu;
    // The task list passed in is a temporary, gone before the actions are triggered below, so the
    // actions must carry their own copy of what they need.
    addTaskMenu(menu, store(), {task("workOpen", false, 1)});
    const QList<QAction*> actions = menu.actions();
    // Done, the submenu, the divider and Delete. The size is asserted because the indexes below
    // depend on it.
    ASSERT_EQ(actions.size(), 4);
    ASSERT_TRUE(actions[1]->menu());
    const QList<QAction*> targets = actions[1]->menu()->actions();
    ASSERT_EQ(targets.size(), 3);
    // Drawn symbols, so that no icon theme is needed; the lists have none.
    EXPECT_FALSE(actions[0]->icon().isNull());
    EXPECT_FALSE(actions[1]->icon().isNull());
    EXPECT_FALSE(targets[0]->icon().isNull());
    EXPECT_TRUE(targets[1]->icon().isNull());
    EXPECT_TRUE(MenuStyle::isDestructive(actions[3]));
    EXPECT_FALSE(MenuStyle::isDestructive(actions[0]));
    EXPECT_TRUE(targets[0]->isEnabled());
    EXPECT_FALSE(targets[1]->isEnabled());  // Work, where it is
    // Home, which is list 2.
    targets[2]->trigger();
    EXPECT_EQ(listOf("workOpen"), 2);
    // Runs from the same menu after the task has moved, so it must still find it by then.
    actions[3]->trigger();
    EXPECT_FALSE(store().taskByID(taskId("workOpen")));
}

TEST(TaskMenu, ListNamesShowAsTheyStandInTheMenu)
{
    QuietStore quiet;
    State state;
    // The second name already holds a pair, so each ampersand has to be doubled, not only a lone
    // one: two become four.
    state.lists = {{1, QStringLiteral("R&D"), 0, 0}, {2, QStringLiteral("Tom && Jerry"), 0, 0}};
    quiet.store->setState(state);
    QMenu menu;
    addTaskMenu(menu, *quiet.store, {task("a")});
    QMenu* move = menu.actions()[1]->menu();
    ASSERT_NE(move, nullptr);
    const QList<QAction*> targets = move->actions();
    ASSERT_EQ(targets.size(), 3);
    // A menu shows "&&" as one "&" and takes a lone one for a shortcut mark.
    EXPECT_EQ(targets[1]->text(), QStringLiteral("R&&D"));
    EXPECT_EQ(targets[2]->text(), QStringLiteral("Tom &&&& Jerry"));
    EXPECT_EQ(targets[1]->shortcut(), QKeySequence());
}

// ---- Task rows ----

TEST(TaskRows, TheGroupDecidesTheCardEnds)
{
    const QList<TaskItem> group{task("a"), task("b"), task("c")};
    const QList<ListRow> rows = taskRows(group, QStringLiteral("inbox"), {});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(std::pair(rows[0].first, rows[0].last), std::pair(true, false));
    EXPECT_EQ(std::pair(rows[1].first, rows[1].last), std::pair(false, false));
    EXPECT_EQ(std::pair(rows[2].first, rows[2].last), std::pair(false, true));
    // Without the reorderable option a row has no place to be dragged from, and its offset is -1;
    // with it, the offset of the only row below is 0.
    EXPECT_EQ(rows[1].offset, -1);

    const QList<ListRow> alone = taskRows({task("a")}, QStringLiteral("inbox"), {.reorderable = true});
    EXPECT_EQ(std::pair(alone[0].first, alone[0].last), std::pair(true, true));
    EXPECT_EQ(alone[0].offset, 0);

    // After a header the first row no longer opens the card, while the last one still closes it.
    const QList<ListRow> underHeader = taskRows(group, QStringLiteral("list:1"), {.afterHeader = true});
    EXPECT_FALSE(underHeader[0].first);
    EXPECT_TRUE(underHeader[2].last);
}

TEST(TaskRows, TheSameTaskInTwoViewsGetsTwoRows)
{
    const QList<ListRow> open = taskRows({task("a", true)}, QStringLiteral("inbox"), {});
    const QList<ListRow> done = taskRows({task("a", true)}, QStringLiteral("done:inbox"), {});
    EXPECT_NE(open[0].id, done[0].id);
}

// Pages and tests find task rows by "task:<view key>:<id>", the id spelled as QUuid spells it.
TEST(TaskRows, TheRowIdSpellsTheViewKeyAndTheTaskId)
{
    // The lowest and highest ids, one with leading zeros that a careless spelling would drop, one
    // given in braces that must not show up in the row id, and two random ones.
    const QList<QUuid> ids{QUuid(), QUuid(QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff")),
                           QUuid(QStringLiteral("0000000a-00b0-0c00-d000-00000000000e")),
                           QUuid(QStringLiteral("{12345678-9abc-def0-fedc-ba9876543210}")), QUuid::createUuid(),
                           QUuid::createUuid()};
    // The keys include one with a colon of its own, giving "task:done:7:<id>", and one whose last
    // character takes two UTF-16 units.
    for (const QString& key : {QStringLiteral("inbox"), QStringLiteral("done:7"), QStringLiteral("list:Ä€𝄞"), QString()}) {
        QList<TaskItem> group;
        for (const QUuid& id : ids) {
            TaskItem item;
            item.id = id;
            group.append(item);
        }
        const QList<ListRow> rows = taskRows(group, key, {});
        ASSERT_EQ(rows.size(), ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i)
            EXPECT_EQ(rows[i].id, QStringLiteral("task:") + key + u':' + ids[i].toString(QUuid::WithoutBraces));
    }
}

TEST(TaskRows, TheSubtitleJoinsListAndNotePreview)
{
    TaskItem item = task("a", false, 1);
    item.list = QStringLiteral("Work");
    EXPECT_EQ(rowSubtitle(item, true), QStringLiteral("Work"));
    EXPECT_EQ(rowSubtitle(item, false), QString());
    item.note = QStringLiteral("Call back");
    EXPECT_EQ(rowSubtitle(item, true), QStringLiteral("Work · Call back"));
    // listId is still 1 here, so the subtitle goes by the list's name and leaves out the separator
    // when there is none.
    item.list.reset();
    EXPECT_EQ(rowSubtitle(item, true), QStringLiteral("Call back"));
}

} // namespace

namespace {

// A page made of two views, as the Inbox page with its done section: rows of the open view, a
// header, rows of the done view cut into two groups. The cache must give exactly the rows that
// taskRows makes afresh, whatever changed between two rebuilds.
TEST(TaskRowCache, GivesTheRowsTaskRowsMakesThroughRandomChanges)
{
    // The fixed seed gives the same changes on every run, so a failing round can be repeated.
    QRandomGenerator random(20240502);
    QList<TaskItem> open;
    QList<TaskItem> done;
    for (int i = 0; i < 12; ++i) {
        open.append(task(QStringLiteral("open %1").arg(i)));
        done.append(task(QStringLiteral("done %1").arg(i), true));
    }
    // The layout is written once and takes the row maker as a parameter, so the cached and the
    // fresh page can differ only in how the task rows are made.
    const auto page = [&](auto&& make, bool showList) {
        QList<ListRow> rows{headingRow(QStringLiteral("Inbox"), QStringLiteral(" "))};
        rows.append(make(open, QStringLiteral("inbox"), TaskRowsOptions{.reorderable = true}));
        rows.append(sectionHeaderRow(QStringLiteral("done"), QStringLiteral("Done")));
        // The cut moves as the view grows and shrinks: 12 tasks split 6 and 6, 5 split 2 and 3. A
        // task can thus pass from one group to the other under the same key, and the card ends
        // change with it.
        const qsizetype half = done.size() / 2;
        rows.append(make(done.mid(0, half), QStringLiteral("done:inbox"), TaskRowsOptions{.showList = showList}));
        rows.append(sectionHeaderRow(QStringLiteral("older"), QStringLiteral("Older")));
        rows.append(make(done.mid(half), QStringLiteral("done:inbox"), TaskRowsOptions{.showList = showList}));
        return rows;
    };
    TaskRowCache cache;
    QList<ListRow> shown;
    for (int round = 0; round < 400; ++round) {
        QList<TaskItem>& view = random.bounded(2) ? open : done;
        switch (random.bounded(6)) {
        // The cases that pick a task skip an empty view, which repeated removals can lead to.
        case 0:
            if (!view.isEmpty())
                view[random.bounded(int(view.size()))].title += QStringLiteral("!");
            break;
        case 1:
            if (!view.isEmpty())
                view[random.bounded(int(view.size()))].note = QStringLiteral("note %1").arg(round);
            break;
        case 2:
            if (view.size() > 1)
                view.move(random.bounded(int(view.size())), random.bounded(int(view.size())));
            break;
        case 3:
            // The bound is exclusive, so the + 1 allows insertion at the end and into an empty
            // view. Comparing addresses tells which view was picked, so that new tasks in the done
            // view are done.
            view.insert(random.bounded(int(view.size()) + 1), task(QStringLiteral("new %1").arg(round), &view == &done));
            break;
        case 4:
            if (!view.isEmpty())
                view.removeAt(random.bounded(int(view.size())));
            break;
        default:
            break;  // nothing changed
        }
        // Changes about every fifth round, so rows of untouched tasks must also follow a change in
        // the options.
        const bool showList = random.bounded(5) == 0;
        cache.beginRebuild(shown);
        QList<ListRow> made = page([&](const QList<TaskItem>& group, const QString& key, TaskRowsOptions options) {
            return cache.rows(group, key, options);
        }, showList);
        cache.endRebuild(made);
        const QList<ListRow> fresh = page([](const QList<TaskItem>& group, const QString& key, TaskRowsOptions options) {
            return taskRows(group, key, options);
        }, showList);
        // Stops at the first difference, since the next round would start from the wrong rows.
        ASSERT_EQ(made, fresh) << "round " << round;
        shown = made;
    }
}

TEST(TaskRowCache, KeepsTheRowOfAnUnchangedTask)
{
    TaskRowCache cache;
    // The rows shown outlive the rebuild.
    const QList<ListRow> none;
    cache.beginRebuild(none);
    const QList<ListRow> first = cache.rows({task("a"), task("b")}, QStringLiteral("inbox"), {});
    cache.endRebuild(first);

    // Same id as the "b" before, with only the title changed.
    TaskItem renamed = task("b");
    renamed.title = QStringLiteral("b2");
    cache.beginRebuild(first);
    const QList<ListRow> second = cache.rows({task("a"), renamed}, QStringLiteral("inbox"), {});
    cache.endRebuild(second);
    // The unchanged row is the one shown, not made again: its id shares the data of the shown one.
    EXPECT_EQ(second[0].id.constData(), first[0].id.constData());
    // The ids are equal as text; a different buffer shows that this row was made anew.
    EXPECT_NE(second[1].id.constData(), first[1].id.constData());
    EXPECT_EQ(second[1].task->title, QStringLiteral("b2"));
}

// A row kept from the last rebuild reads its task from the group it is kept for, not from the
// list it was made from, which can then go.
TEST(TaskRowCache, AKeptRowReadsItsTaskFromTheNewGroup)
{
    TaskRowCache cache;
    // The rows shown outlive the rebuild.
    const QList<ListRow> none;
    cache.beginRebuild(none);
    const QList<TaskItem> before{task("a"), task("b")};
    const QList<ListRow> first = cache.rows(before, QStringLiteral("inbox"), {});
    cache.endRebuild(first);
    // The row refers to the element inside the group, not to a copy of the task.
    EXPECT_EQ(&*first[0].task, &before[0]);

    QList<TaskItem> after = before;
    // A plain copy would share its elements with the old list, and the addresses below would match
    // even for a row that still read the old one.
    after.detach();
    cache.beginRebuild(first);
    const QList<ListRow> second = cache.rows(after, QStringLiteral("inbox"), {});
    cache.endRebuild(second);
    EXPECT_EQ(second[0].id.constData(), first[0].id.constData());
    // Read through as_const, because the non-const operator may detach the list and so change the
    // addresses being compared.
    EXPECT_EQ(&*second[0].task, &std::as_const(after)[0]);
    EXPECT_EQ(&*second[1].task, &std::as_const(after)[1]);
}

} // namespace

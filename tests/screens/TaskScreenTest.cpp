/*
 * Checks the task page at two levels. The first tests set the store's contents and read the
 * resulting rows, counts and titles without showing a window. The Screen tests put the page in a
 * window over a scripted transport, press its rows, menus and dialogs, and compare the requests
 * sent and the view keys the store counts as active. Answers can be held back and released later,
 * which lets a test hide a section or delete the page while a request is still under way.
 */
#include "screens/TaskScreen.h"

#include "store/OpsTestSupport.h"

#include "platform/UserDefaults.h"
#include "screens/DoneSection.h"
#include "screens/ListCommands.h"
#include "ui/FocusedValues.h"
#include "ui/MenuStyle.h"
#include "ui/Nav.h"
#include "ui/TaskListView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Answer = FakeTransport::Answer;
using ops::task;

// ---- What the page shows, without a window ----

struct KeyCase {
    const char* key;
    // Empty when the key names no list.
    std::optional<qint64> id;
};

TEST(ListIdOfKey, ReadsOnlyADecimalIdAfterList)
{
    // Leading zeros and a minus sign are accepted, so "list:0012" gives 12. Spaces on either side,
    // trailing letters and a sign without digits are refused, and so is the twenty-digit number,
    // which does not fit into 64 bits.
    const KeyCase cases[] = {
        {"list:7", 7}, {"list:-3", -3}, {"list:0012", 12}, {"inbox", std::nullopt}, {"list:", std::nullopt},
        {"list: 7", std::nullopt}, {"list:7 ", std::nullopt}, {"list:7a", std::nullopt}, {"list:+", std::nullopt},
        {"list:99999999999999999999", std::nullopt}, {"lists", std::nullopt}, {"done:7", std::nullopt},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(listIdOfKey(QString::fromLatin1(c.key)), c.id) << c.key;
}

// Each row as "kind:text", the task rows as "task:title".
QStringList describe(const QList<ListRow>& rows)
{
    QStringList lines;
    for (const ListRow& row : rows) {
        switch (row.kind) {
        case ListRow::Kind::heading:
            // A heading without any detail reads "-", which keeps it apart from the blank detail "
            // " that the cases expect when there is no task count to show.
            lines.append(QStringLiteral("heading:") + row.text + u'|' + row.detail.value_or(QStringLiteral("-")));
            break;
        case ListRow::Kind::task:
            // "^" marks the first row of a group and "_" the last, so a single task reads
            // "task:A^_".
            lines.append(QStringLiteral("task:") + row.task->title + (row.first ? QStringLiteral("^") : QString())
                         + (row.last ? QStringLiteral("_") : QString()));
            break;
        case ListRow::Kind::loadMore:
            lines.append(QStringLiteral("more:") + row.viewKey);
            break;
        case ListRow::Kind::addField:
            lines.append(QStringLiteral("add:") + row.text);
            break;
        default:
            // Kinds without a word of their own are written as their enum number.
            lines.append(QString::number(int(row.kind)) + u':' + row.text);
            break;
        }
    }
    return lines;
}

// These prefixes are built from the enum itself, as describe() does, so a reordered enum does not
// break the expected rows.
const QString doneHeader = QString::number(int(ListRow::Kind::doneHeader)) + u':';
const QString footer = QString::number(int(ListRow::Kind::footer)) + u':';
const QString button = QString::number(int(ListRow::Kind::footerButton)) + u':';

struct RowsCase {
    const char* name;
    const char* key;
    // View key to tasks in short form: "C/7*" is the task C in list 7, done, and "X/7" is one
    // still open.
    ops::Shape views;
    QSet<QString> loaded;
    // An entry means that the view has further pages on the server.
    QMap<QString, qint64> nextOffsets;
    bool expand;  // the done section is shown
    QStringList rows;
};

class TaskScreenRows : public ::testing::TestWithParam<RowsCase> {};

// The state holds list 7 ("List 7", 3 open and 1 done on the server) and list 8 (nothing).
TEST_P(TaskScreenRows, FollowTheStore)
{
    const RowsCase& c = GetParam();
    ops::OpsStore ops;
    ops.store->setViews(ops::viewsOf(c.views));
    ops.store->setLoaded(c.loaded);
    ops.store->setNextOffsets(c.nextOffsets);
    Nav nav;
    // The page's own loads are held and never answered here, so an empty answer cannot replace the
    // views the case has set.
    ops.fake.on(QStringLiteral("GET"), QStringLiteral("/tasks"), Answer::ok(pageBody({})).held());
    TaskScreen page(*ops.store, nav, QString::fromLatin1(c.key));
    if (c.expand)
        page.doneSection().toggle();
    EXPECT_EQ(describe(page.list()->rows().rows()), c.rows);
}

// In the third case C is done but still in the open view: it keeps its row, while the heading
// counts just A and B, "2 tasks". X in the done view is open again and gets no row. List 9 is not
// in the state, so its title is blank and it has no done header. With a next offset of 50 the
// "more" row follows the loaded tasks, and D still closes its group.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskScreenRows,
    ::testing::Values(
        RowsCase{"ListNotLoadedYet", "list:8", {}, {}, {}, false, {"heading:List 8| ", "add:Add a task"}},
        RowsCase{"EmptyListLoaded", "list:8", {{"list:8", ""}}, {"list:8"}, {}, false,
                 {"heading:List 8| ", "add:Add a task", footer + "No open tasks."}},
        RowsCase{"ListWithTasksAndItsDoneCount", "list:7", {{"list:7", "A/7 B/7 C/7*"}}, {"list:7"}, {}, false,
                 {"heading:List 7|2 tasks", "add:Add a task", "task:A^", "task:B", "task:C_", doneHeader + "1 Done"}},
        RowsCase{"ListMissingFromTheState", "list:9", {{"list:9", "A/9"}}, {"list:9"}, {}, false,
                 {"heading:|1 task", "add:Add a task", "task:A^_"}},
        RowsCase{"DoneShownBeforeItsTasksCame", "list:7", {{"list:7", "A/7"}}, {"list:7"}, {}, true,
                 {"heading:List 7|1 task", "add:Add a task", "task:A^_", doneHeader + "Hide Done", button + "Clear Done"}},
        RowsCase{"DoneShownAllLoaded", "list:7", {{"list:7", "A/7"}, {"done:7", "D/7* E/7* X/7"}}, {"list:7", "done:7"},
                 {}, true,
                 {"heading:List 7|1 task", "add:Add a task", "task:A^_", doneHeader + "Hide Done", "task:D^", "task:E_",
                  button + "Clear Done"}},
        RowsCase{"DoneShownWithMoreToLoad", "list:7", {{"done:7", "D/7*"}}, {"done:7"}, {{"done:7", 50}}, true,
                 {"heading:List 7| ", "add:Add a task", doneHeader + "Hide Done", "task:D^_", "more:done:7",
                  button + "Clear Done"}}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return info.param.name; });

struct CountCase {
    const char* name;
    std::optional<qint64> listId;
    std::optional<qint64> inboxDone;
    const char* cached;  // the done view, or null when it is not cached
    // The view's key is in the store's loaded set.
    bool loaded;
    // The view has a next offset, so the cached tasks are not all there are.
    bool more;
    // The done section is open.
    bool shown;
    qint64 count;
};

class DoneCount : public ::testing::TestWithParam<CountCase> {};

// List 7 has 1 done task on the server.
TEST_P(DoneCount, IsTheServersUnlessEveryLoadedPageIsShown)
{
    const CountCase& c = GetParam();
    ops::OpsStore ops;
    State state = ops::listsState();
    state.counts.inboxDone = c.inboxDone;
    ops.store->setState(state);
    const QString key = doneSectionKey(c.listId);
    if (c.cached)
        ops.store->setViews(ops::viewsOf({{key, QString::fromLatin1(c.cached)}}));
    if (c.loaded)
        ops.store->setLoaded({key});
    if (c.more)
        ops.store->setNextOffsets({{key, 50}});
    // The cached tasks are counted just when the section is shown, the view is loaded and no page
    // is left; otherwise the server's number stands.
    EXPECT_EQ(doneSectionCount(*ops.store, c.listId, c.shown), c.count);
}

// With D and E done and X open again, the shown and fully loaded view counts 2 although the server
// says 1. Collapsed, with more to load or not yet loaded, the same list stays at the server's 1. A
// list the state does not hold counts 0, even with a done task in the cache.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoneCount,
    ::testing::Values(CountCase{"InboxWithoutACounter", std::nullopt, std::nullopt, nullptr, false, false, false, 0},
                      CountCase{"InboxCounter", std::nullopt, 3, nullptr, false, false, false, 3},
                      CountCase{"ListCount", 7, std::nullopt, nullptr, false, false, false, 1},
                      CountCase{"ListNotInTheState", 9, std::nullopt, "D/9*", true, false, false, 0},
                      CountCase{"CollapsedKeepsTheServers", 7, std::nullopt, "D/7* E/7*", true, false, false, 1},
                      CountCase{"ShownAndAllLoaded", 7, std::nullopt, "D/7* E/7* X/7", true, false, true, 2},
                      CountCase{"ShownWithMoreToLoad", 7, std::nullopt, "D/7* E/7*", true, true, true, 1},
                      CountCase{"ShownNotLoadedYet", 7, std::nullopt, "D/7* E/7*", false, false, true, 1},
                      CountCase{"ShownAndEmptied", std::nullopt, 2, "", true, false, true, 0}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.name; });

TEST(ClearDoneTitle, CountsTheDoneTasks)
{
    EXPECT_EQ(clearDoneTitle(4), QStringLiteral("Clear all 4 done tasks in this list?"));
}

// ---- The page in a window, against a scripted server ----

class Screen : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setObjectName(QStringLiteral("main"));
        // The window is the parent and deletes it.
        values = new FocusedValues(&window);
        window.resize(900, 700);
        // Every view load is answered with what the test put into the cache.
        ops.fake.on(QStringLiteral("GET"), QStringLiteral("/tasks"), [this](const FakeTransport::Request& request) {
            ++loads;
            // The done view is looked for first, as its requests can name a list too: a done
            // request for list 7 gives "done:7", the plain one "list:7". Requests for other lists
            // fall through to the inbox keys.
            const QString key = request.apiPath().contains(QLatin1String("view=done"))
                ? doneSectionKey(request.apiPath().contains(QLatin1String("list_id=7")) ? std::optional<qint64>(7) : std::nullopt)
                : (request.apiPath().contains(QLatin1String("list_id=7")) ? QStringLiteral("list:7") : QStringLiteral("inbox"));
            // A key the test has not filled gives an empty page, not a failure.
            Answer answer = Answer::ok(pageOf(served.value(key)));
            // The flag is read when a request comes in, so setting it after show() holds later
            // loads and leaves those already answered alone.
            return holdLoads ? answer.held() : answer;
        });
        // Each path answers all three methods, so a request with the wrong method succeeds here
        // too; the tests find it by comparing listRequests().
        for (const QString& path : {QStringLiteral("/lists/7"), QStringLiteral("/lists/7/move-to-inbox"),
                                    QStringLiteral("/lists/7/done"), QStringLiteral("/lists/inbox/done")}) {
            for (const QString& method : {QStringLiteral("PATCH"), QStringLiteral("POST"), QStringLiteral("DELETE")})
                ops.fake.on(method, path, [this](const FakeTransport::Request&) {
                    Answer answer = Answer::ok(stateBody(ops::listsState(2)));
                    return holdCommands ? answer.held() : answer;
                });
        }
    }

    // The page goes first, while the store and nav it uses still exist; when a test has already
    // deleted it, takeCentralWidget gives null and the delete does nothing. Then held answers are
    // released and settled, so that none arrives after the fixture is gone. The inspector setting
    // is shared by the whole process and is put back for the next test.
    void TearDown() override
    {
        window.close();
        delete window.takeCentralWidget();
        ops.fake.releaseAll();
        ops.settle();
        UserDefaults::standard().setValue(UserDefaults::inspector, false);
    }

    // The window owns the page, so the pointer is good until the page is taken out and deleted.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    TaskScreen* show(const QString& key)
    {
        auto* page = new TaskScreen(store(), nav, key);
        window.setCentralWidget(page);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return page;
    }

    Store& store() { return *ops.store; }

    // One line for each list command in the order sent, with "-" for a missing body, as in "DELETE
    // /lists/7/done -". Loads of tasks are left out, as their path starts differently.
    QStringList listRequests() const
    {
        QStringList lines;
        for (const FakeTransport::Request& request : ops.fake.requests()) {
            if (request.path().startsWith(QLatin1String("/lists")))
                lines.append(request.method + u' ' + request.path() + u' ' + QString::fromUtf8(request.body.value_or("-")));
        }
        return lines;
    }

    // Takes the first match even if it is hidden, so the caller has to pass the dialog that is
    // open.
    static QAbstractButton* buttonLabelled(QWidget& dialog, const QString& text)
    {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // Declared before the window, so the store and nav are destroyed after it and after any page
    // still in it.
    ops::OpsStore ops;
    Nav nav;
    QMainWindow window;
    FocusedValues* values = nullptr;
    // What the scripted server returns for each view key.
    QMap<QString, QList<TaskItem>> served;
    bool holdLoads = false;
    bool holdCommands = false;
    int loads = 0;
};

TEST_F(Screen, TheDoneSectionExpandsCollapsesAndClears)
{
    served[QStringLiteral("done:7")] = {task("D/7*")};
    TaskScreen* page = show(QStringLiteral("list:7"));
    DoneSection& done = page->doneSection();
    EXPECT_EQ(store().active().value(QStringLiteral("done:7")), 0);  // collapsed: no request of its own

    // Emitting the list's signal stands in for the user pressing the header row.
    Q_EMIT page->list()->rowTriggered(DoneSection::headerId);
    EXPECT_TRUE(done.shown());
    EXPECT_EQ(store().active().value(QStringLiteral("done:7")), 1);
    runUntil([&] { return store().loaded().contains(QStringLiteral("done:7")); });
    // The id follows from the title alone, so task("D") finds the row of "D/7*".
    EXPECT_TRUE(page->list()->rows().indexOfRow(QStringLiteral("task:done:7:") + task("D").id.toString(QUuid::WithoutBraces)).isValid());

    Q_EMIT page->list()->rowTriggered(DoneSection::headerId);
    EXPECT_EQ(store().active().value(QStringLiteral("done:7")), 0);

    // Clear Done asks first, with the count as it stands, then sends the list's clear.
    Q_EMIT page->list()->rowTriggered(DoneSection::headerId);
    Q_EMIT page->list()->rowTriggered(DoneSection::clearId);
    // The question does not block: the signal has already returned, and the box waits as a child
    // of the page for its button.
    auto* box = page->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Clear all 1 done tasks in this list?"));
    buttonLabelled(*box, QStringLiteral("Clear Done"))->click();
    // The section closes by itself once the clear is through, and it gives up its active key, as
    // checked below.
    runUntil([&] { return !done.shown(); });
    EXPECT_EQ(listRequests(), QStringList{QStringLiteral("DELETE /lists/7/done -")});
    EXPECT_EQ(store().active().value(QStringLiteral("done:7")), 0);
}

TEST_F(Screen, ACancelledClearSendsNothing)
{
    served[QStringLiteral("done:7")] = {task("D/7*")};
    TaskScreen* page = show(QStringLiteral("list:7"));
    page->doneSection().toggle();
    Q_EMIT page->list()->rowTriggered(DoneSection::clearId);
    auto* box = page->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    buttonLabelled(*box, QStringLiteral("Cancel"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(listRequests().isEmpty());
    // A cancelled question leaves the section open as well.
    EXPECT_TRUE(page->doneSection().shown());
}

TEST_F(Screen, AHideBeforeTheLoadAnswersLeavesTheKeyForGood)
{
    TaskScreen* page = show(QStringLiteral("list:7"));
    // Set after show(), so that the load caused by opening the section is the one held.
    holdLoads = true;
    page->doneSection().toggle();
    runUntil([&] { return !ops.fake.held().isEmpty(); });
    page->doneSection().toggle();
    EXPECT_EQ(store().active().value(QStringLiteral("done:7")), 0);
    ops.fake.releaseAll();
    ops.settle();
    // contains() is stricter than the value() check above, which also reads 0 for a key still
    // present with a count of 0. A late answer must not bring the key back.
    EXPECT_FALSE(store().active().contains(QStringLiteral("done:7")));
}

TEST_F(Screen, APageThatGoesBeforeTheLoadAnswersLeavesItsKeysOnce)
{
    TaskScreen* page = show(QStringLiteral("list:7"));
    holdLoads = true;
    page->doneSection().toggle();
    runUntil([&] { return ops.fake.held().size() == 1; });
    // Deleting the page has to give up both its list key and its done key while the load is still
    // unanswered.
    delete window.takeCentralWidget();
    EXPECT_FALSE(store().active().contains(QStringLiteral("done:7")));
    EXPECT_FALSE(store().active().contains(QStringLiteral("list:7")));
    ops.fake.releaseAll();
    ops.settle();
    // The late answer finds no section and must leave the active keys as they are.
    EXPECT_FALSE(store().active().contains(QStringLiteral("done:7")));
}

TEST_F(Screen, AClearThatEndsAfterThePageWentTouchesNothing)
{
    served[QStringLiteral("done:7")] = {task("D/7*")};
    TaskScreen* page = show(QStringLiteral("list:7"));
    page->doneSection().toggle();
    holdCommands = true;
    // Calling clear() directly skips the question and sends the command at once.
    page->doneSection().clear();
    runUntil([&] { return !ops.fake.held().isEmpty(); });
    delete window.takeCentralWidget();
    EXPECT_FALSE(store().active().contains(QStringLiteral("done:7")));
    // The clear ends only now, with the page and its section already deleted, so whatever follows
    // it must not reach back into them.
    ops.fake.releaseAll();
    ops.settle();
    EXPECT_FALSE(store().active().contains(QStringLiteral("done:7")));
}

TEST_F(Screen, TheSectionGoesAndLeavesItsKeyWhenItsLastTaskIsReopened)
{
    served[QStringLiteral("done:7")] = {task("D/7*")};
    TaskScreen* page = show(QStringLiteral("list:7"));
    page->doneSection().toggle();
    runUntil([&] { return store().loaded().contains(QStringLiteral("done:7")); });
    ASSERT_TRUE(page->list()->rows().indexOfRow(DoneSection::headerId).isValid());
    // The section reacts within this call; no answer from the server is awaited before the checks.
    store().reopen(task("D/7*"), {});
    EXPECT_FALSE(page->doneSection().shown());
    EXPECT_FALSE(store().active().contains(QStringLiteral("done:7")));
    // The server still counts one until its next state.
    EXPECT_EQ(describe(page->list()->rows().rows()).last(), doneHeader + "1 Done");
}

TEST_F(Screen, TheInboxHasNoListMenu)
{
    TaskScreen* page = show(QStringLiteral("inbox"));
    EXPECT_TRUE(page->actions().isEmpty());
}

TEST_F(Screen, TheListMenuOffersRenameMoveAllAndDelete)
{
    TaskScreen* page = show(QStringLiteral("list:7"));
    ASSERT_EQ(page->actions().size(), 1);
    QAction* list = page->actions().first();
    EXPECT_EQ(list->text(), QStringLiteral("List"));
    EXPECT_FALSE(list->icon().isNull());
    ASSERT_TRUE(list->menu());
    QMenu& menu = *list->menu();
    // The menu is never opened on screen, so the signal that precedes opening is sent by hand
    // before its items are read.
    Q_EMIT menu.aboutToShow();
    QStringList items;
    for (QAction* action : menu.actions())
        items.append(action->text() + (MenuStyle::isDestructive(action) ? QStringLiteral("!") : QString()));
    EXPECT_EQ(items, (QStringList{QStringLiteral("Rename"), QStringLiteral("Move All to Inbox"), QStringLiteral("Delete!")}));

    // Entry 1 is Move All to Inbox, which sends its command without asking first.
    menu.actions()[1]->trigger();
    runUntil([&] { return !listRequests().isEmpty(); });
    EXPECT_EQ(listRequests(), QStringList{QStringLiteral("POST /lists/7/move-to-inbox -")});
}

TEST_F(Screen, RenameSendsTheNameAsTypedAtThePressWhateverTheDialogShowsLater)
{
    TaskScreen* page = show(QStringLiteral("list:7"));
    // A change waits to be sent: the rename first sends it, and that takes a while.
    const Store::Pending change = changeOf("A");
    // The answer is held, which keeps the change unsent and the rename behind it waiting.
    ops.fake.on(QStringLiteral("PATCH"), QStringLiteral("/tasks/") + change.task.toString(QUuid::WithoutBraces).toLower(),
                Answer::ok().held());
    store().setPending({change});

    page->startRename();
    auto* dialog = page->findChild<QDialog*>(QStringLiteral("renameListDialog"));
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("renameListName"));
    EXPECT_EQ(field->text(), QStringLiteral("List 7"));
    field->setText(QStringLiteral(" Errands "));
    buttonLabelled(*dialog, QStringLiteral("Rename"))->click();
    // The one held request is the task's change; the rename itself has not gone out yet.
    runUntil([&] { return ops.fake.held().size() == 1; });

    // The menu's Rename again, while the first one waits: the new dialog's text is not the first's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The closed dialog's pending deletion has been carried out above, so the search by name
    // cannot return the old one.
    page->startRename();
    dialog = page->findChild<QDialog*>(QStringLiteral("renameListDialog"));
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("renameListName"))->setText(QStringLiteral("Something else"));

    ops.fake.releaseAll();
    runUntil([&] { return !listRequests().isEmpty(); });
    // The spaces around the name are sent as typed, and the second dialog's text appears nowhere.
    EXPECT_EQ(listRequests(), QStringList{QStringLiteral("PATCH /lists/7 {\"name\":\" Errands \"}")});
    dialog->reject();
}

TEST_F(Screen, CancellingTheRenameSendsNothing)
{
    TaskScreen* page = show(QStringLiteral("list:7"));
    page->startRename();
    auto* dialog = page->findChild<QDialog*>(QStringLiteral("renameListDialog"));
    ASSERT_TRUE(dialog);
    buttonLabelled(*dialog, QStringLiteral("Cancel"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(listRequests().isEmpty());
}

TEST_F(Screen, DeleteAsksWithTheListsTitleAndSendsTheDelete)
{
    TaskScreen* page = show(QStringLiteral("list:7"));
    page->askDelete();
    auto* box = page->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    // List 7 has 3 open tasks and 1 done one; the question counts them together.
    EXPECT_EQ(box->text(), QStringLiteral("Delete List 7 and its 4 tasks?"));
    EXPECT_TRUE(box->informativeText().isEmpty());
    buttonLabelled(*box, QStringLiteral("Cancel"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(listRequests().isEmpty());

    page->askDelete();
    // The cancelled box may still be a child of the page, so the visible one is picked, not the
    // first found.
    box = nullptr;
    for (QMessageBox* open : page->findChildren<QMessageBox*>()) {
        if (open->isVisible())
            box = open;
    }
    ASSERT_TRUE(box);
    buttonLabelled(*box, QStringLiteral("Delete"))->click();
    runUntil([&] { return !listRequests().isEmpty(); });
    EXPECT_EQ(listRequests(), QStringList{QStringLiteral("DELETE /lists/7 -")});
}

TEST_F(Screen, ADeleteOfAListTheStateNoLongerHoldsAsksAboutThisList)
{
    TaskScreen* page = show(QStringLiteral("list:9"));
    page->askDelete();
    auto* box = page->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    // Without the list in the state there is neither a title nor a count to name, so the general
    // wording is used.
    EXPECT_EQ(box->text(), QStringLiteral("Delete this list?"));
}

} // namespace

namespace {

TEST_F(Screen, OpeningATaskTakesTheFocusOutOfTheAddField)
{
    store().setViews(ops::viewsOf({{"inbox", "A B"}}));
    TaskScreen* page = show(QStringLiteral("inbox"));
    ASSERT_TRUE(values->addTask());
    // The page publishes its add command through FocusedValues; running it puts the focus into the
    // add field, which the next lines confirm by its placeholder.
    values->addTask()->run();
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Add a task"));
    page->list()->openTask(task("B"));
    EXPECT_NE(QApplication::focusWidget(), field);
    // Opening a task also makes it the whole selection, here B alone.
    EXPECT_EQ(nav.selection(), QSet<QUuid>{task("B").id});
}

} // namespace

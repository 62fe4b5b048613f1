/*
 * Checks what the store's task operations do to the cached views, the queue of changes, the files
 * on disk and the requests sent. Each store test makes its own OpsStore, fills the views with
 * setViews, runs an operation and compares the result with views written as short text. Three
 * tables drive parameterized tests for single operations, adding and reordering, while the tests
 * around the one-second tick run the event loop in real time. Order matters throughout: views are
 * set before the operation, and the queue is checked before anything lets it be sent.
 */
#include "OpsTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

namespace {

using namespace ops;
using Answer = FakeTransport::Answer;

// ---- Each operation on each kind of view, with its queued change ----

struct OpCase {
    // Also the last part of the generated test name, so it has to be unique within the table and
    // made of letters, digits or underscores only.
    const char* name;
    // Maps a view key to its tasks in order. A trailing * marks a done task and /7 a task of list
    // 7, so "D/7*" is D, done, in list 7.
    Shape before;
    std::function<void(Store&)> op;
    // Compared as a whole, so a view that the operation makes has to be listed here and a view
    // that it empties stays as "".
    Shape after;
    // The changes in the order they are queued; empty where the operation must do nothing.
    QList<Change> queued;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const OpCase& row, std::ostream* out)
{
    *out << row.name;
}

// Compared byte for byte with the queued body, so it has to be compact JSON without spaces.
const QByteArray doneTrue = R"({"done":true})";
const QByteArray doneFalse = R"({"done":false})";

// Makes the local half of a rename. Store::update gets the fields for the server and a function
// for the cached copies separately, so each row must give both the same title.
void setTitle(TaskItem& item, const QString& title)
{
    item.title = title;
}

// Holds no state of its own: the store is made inside the test body, so no row sees what another
// one left.
class Operation : public ::testing::TestWithParam<OpCase> {};

// Runs one row in two stages. The first looks at views, queue and disk while nothing has been
// sent; the second sends the queue and checks that exactly the queued changes went out, in the
// same order.
TEST_P(Operation, ChangesTheViewsAndQueuesOneChangeSentAfterItReturns)
{
    const OpCase& row = GetParam();
    OpsStore ops;
    Store& store = *ops.store;
    store.setViews(viewsOf(row.before));

    row.op(store);

    EXPECT_EQ(shown(store.views()), row.after);
    EXPECT_EQ(linesOf(store.pending()), linesOf(row.queued));
    // The queue must already be on disk when the operation returns, so that a change is not lost
    // if the program ends before sending it.
    EXPECT_EQ(linesOf(ops.pendingOnDisk()), linesOf(row.queued));
    // The refresh that sends the change starts only once the operation has returned.
    EXPECT_TRUE(ops.fake.requests().isEmpty());

    // From here on requests exist, so the check that none was sent has to stand above this line.
    ops.sendQueue();
    EXPECT_EQ(changeLinesSent(ops.fake), linesOf(row.queued));
    // Only requests with a body need the header. The DELETE row queues std::nullopt as its body
    // and is passed over here.
    for (const FakeTransport::Request& request : ops.fake.requests()) {
        if (request.body) {
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        }
    }
}

// The rows cover the same operation with the task in open, done and search views, and with the
// target view cached or not. Two moves to the place where the task already is expect an empty
// queue. In the delete row "B A B" becomes "A", so duplicates within one view go too.
INSTANTIATE_TEST_SUITE_P(
    Table, Operation,
    ::testing::Values(
        OpCase{"completeInboxTask",
               {{"inbox", "A B C"}, {"done", "X*"}, {"done:inbox", ""}, {"search", "B"}, {"list:7", "C/7"}},
               [](Store& s) { s.complete(task("B")); },
               // The open view keeps it, shown done, for a second; the done views gain it on top.
               {{"inbox", "A B* C"}, {"done", "B* X*"}, {"done:inbox", "B*"}, {"search", "B*"}, {"list:7", "C/7"}},
               {{"PATCH", "B", doneTrue}}},
        OpCase{"completeCreatesNoDoneViewAndNoSecondCopy",
               {{"inbox", "A B"}, {"done", "B*"}},
               [](Store& s) { s.complete(task("B")); },
               {{"inbox", "A B*"}, {"done", "B*"}},
               {{"PATCH", "B", doneTrue}}},
        OpCase{"completeListTaskGoesToItsListsDoneView",
               {{"list:7", "C/7 D/7"}, {"done:7", "E/7*"}, {"done:inbox", ""}},
               [](Store& s) { s.complete(task("D/7")); },
               {{"list:7", "C/7 D/7*"}, {"done:7", "D/7* E/7*"}, {"done:inbox", ""}},
               {{"PATCH", "D", doneTrue}}},
        OpCase{"completeTaskNoViewHolds",
               {{"done", ""}},
               [](Store& s) { s.complete(task("B")); },
               {{"done", "B*"}},
               {{"PATCH", "B", doneTrue}}},
        OpCase{"reopenFromDoneScreenPutsItFirstInItsListsViewMadeIfNeeded",
               {{"done", "E* X*"}, {"done:inbox", "E*"}, {"search", "E*"}},
               [](Store& s) { s.reopen(task("E*"), {}); },
               {{"done", "X*"}, {"done:inbox", ""}, {"search", "E"}, {"inbox", "E"}},
               {{"PATCH", "E", doneFalse}}},
        OpCase{"reopenIntoCachedListView",
               {{"list:7", "C/7 D/7"}, {"done:7", "E/7*"}},
               [](Store& s) { s.reopen(task("E/7*"), {}); },
               {{"list:7", "E/7 C/7 D/7"}, {"done:7", ""}},
               {{"PATCH", "E", doneFalse}}},
        OpCase{"reopenAtSavedPositionsClamped",
               {{"inbox", "A B"}, {"search", "X"}},
               [](Store& s) { s.reopen(task("E*"), {{"inbox", 5}, {"search", 1}}); },
               {{"inbox", "A B E"}, {"search", "X E"}},
               {{"PATCH", "E", doneFalse}}},
        OpCase{"reopenLeavesAViewThatStillHoldsIt",
               {{"inbox", "A E* B"}, {"search", "E*"}},
               [](Store& s) { s.reopen(task("E*"), {{"inbox", 0}, {"search", 0}}); },
               {{"inbox", "A E B"}, {"search", "E"}},
               {{"PATCH", "E", doneFalse}}},
        OpCase{"reopenPutsNoCopyIntoSearchUnlessPositionsNameIt",
               {{"inbox", "A"}, {"search", "X"}},
               [](Store& s) { s.reopen(task("E*"), {{"inbox", 1}}); },
               {{"inbox", "A E"}, {"search", "X"}},
               {{"PATCH", "E", doneFalse}}},
        OpCase{"renameInPlaceEverywhere",
               {{"inbox", "A B C"}, {"search", "B"}, {"list:7", "D/7"}},
               [](Store& s) {
                   // The object becomes the PATCH body and the function edits the cached copies in
                   // place: B keeps its middle position in the inbox, and the search copy changes
                   // with it.
                   s.update(task("B"), {{"title", "B2"}}, [](TaskItem& item) { setTitle(item, QStringLiteral("B2")); });
               },
               {{"inbox", "A B2 C"}, {"search", "B2"}, {"list:7", "D/7"}},
               {{"PATCH", "B", R"({"title":"B2"})"}}},
        OpCase{"updateListMovesToTopOfNewListsViewMadeIfNeeded",
               {{"inbox", "A B"}, {"search", "B"}},
               [](Store& s) { s.update(task("B"), {{"list_id", 7}}, [](TaskItem& item) { item.listId = 7; }); },
               {{"inbox", "A"}, {"list:7", "B/7"}, {"search", "B/7"}},
               {{"PATCH", "B", R"({"list_id":7})"}}},
        OpCase{"updateOfDoneTaskReplacesDoneAndSearchCopiesAndLeavesOpenViews",
               {{"done", "X* E*"}, {"done:inbox", "E*"}, {"inbox", "A E*"}, {"search", "E*"}},
               [](Store& s) {
                   // E is done, so its copies in the done views and in search are replaced where
                   // they stand, while the stale copy in the open inbox is dropped: "A E*" becomes
                   // "A".
                   s.update(task("E*"), {{"title", "E2"}}, [](TaskItem& item) { setTitle(item, QStringLiteral("E2")); });
               },
               {{"done", "X* E2*"}, {"done:inbox", "E2*"}, {"inbox", "A"}, {"search", "E2*"}},
               {{"PATCH", "E", R"({"title":"E2"})"}}},
        OpCase{"updateOfUncachedTaskPutsItIntoItsView",
               {{"list:7", "C/7"}},
               [](Store& s) {
                   // Clearing a field takes a JSON null in the body and an empty optional in the
                   // item. B is in no view beforehand, so the update puts it on top of the view of
                   // its list.
                   s.update(task("B/7"), {{"note", QJsonValue::Null}}, [](TaskItem& item) { item.note.reset(); });
               },
               {{"list:7", "B/7 C/7"}},
               {{"PATCH", "B", R"({"note":null})"}}},
        OpCase{"moveToListToCachedList",
               {{"inbox", "A B"}, {"list:7", "C/7"}, {"done", "X*"}},
               [](Store& s) { s.moveToList(task("B"), 7); },
               {{"inbox", "A"}, {"list:7", "B/7 C/7"}, {"done", "X*"}},
               {{"PATCH", "B", R"({"list_id":7})"}}},
        OpCase{"moveToListToInbox",
               {{"list:7", "C/7 D/7"}},
               [](Store& s) { s.moveToList(task("D/7"), std::nullopt); },
               {{"list:7", "C/7"}, {"inbox", "D"}},
               {{"PATCH", "D", R"({"list_id":null})"}}},
        OpCase{"moveToListToUnknownListHasNoListName",
               {{"inbox", "A"}},
               [](Store& s) { s.moveToList(task("A"), 99); },
               {{"inbox", ""}, {"list:99", "A/99(list name none)"}},
               {{"PATCH", "A", R"({"list_id":99})"}}},
        OpCase{"moveToListToItsOwnListDoesNothing",
               {{"list:7", "C/7"}},
               [](Store& s) { s.moveToList(task("C/7"), 7); },
               {{"list:7", "C/7"}},
               {}},
        OpCase{"moveToInboxFromInboxDoesNothing",
               {{"inbox", "A"}},
               [](Store& s) { s.moveToList(task("A"), std::nullopt); },
               {{"inbox", "A"}},
               {}},
        OpCase{"deleteRemovesEveryCopyEverywhere",
               {{"inbox", "B A B"}, {"search", "B"}, {"done", "B* X*"}, {"done:inbox", "B*"}, {"list:7", "C/7"}},
               [](Store& s) { s.deleteTask(task("B")); },
               {{"inbox", "A"}, {"search", ""}, {"done", "X*"}, {"done:inbox", ""}, {"list:7", "C/7"}},
               {{"DELETE", "B", std::nullopt}}}),
    [](const ::testing::TestParamInfo<OpCase>& info) { return std::string(info.param.name); });

// Covers what the table cannot show, because the short text of a view has no room for the toast,
// the set of ticking tasks or the completion time.
TEST(StoreTasks, CompleteShowsDoneToastAndKeepsTheTaskTicking)
{
    OpsStore ops;
    Store& store = *ops.store;
    store.setViews(viewsOf({{"inbox", "A B"}}));

    store.complete(task("B"));

    ASSERT_TRUE(store.toast());
    EXPECT_EQ(store.toast()->text, QStringLiteral("Done"));
    EXPECT_TRUE(store.toast()->undo);
    // uuidFor derives the id from the word, so the same word gives the id that task("B") carries.
    EXPECT_EQ(store.ticking(), QSet<QUuid>{uuidFor(QStringLiteral("B"))});
    // The client's own dates are whole seconds, as the cache keeps them.
    const TaskItem done = store.views().value(QStringLiteral("inbox")).value(1);
    // Item 1 is B, still in its place after the check-off. The assertion must come before the
    // lines below, which dereference the optional.
    ASSERT_TRUE(done.doneAt);
    EXPECT_EQ(done.doneAt->time().msec(), 0);
    // Cutting the time to whole seconds puts it up to a second behind the clock; the rest of the
    // tolerance is for a slow run.
    EXPECT_LE(qAbs(done.doneAt->secsTo(QDateTime::currentDateTimeUtc())), 2);
}

// The event loop does not run between check-off and undo, so the tick cannot come first. The undo
// must find B still in the inbox and change that copy instead of inserting another, and it must
// take back the copy that the done view gained.
TEST(StoreTasks, UndoWithinTheSecondReopensInPlaceWithoutASecondCopy)
{
    OpsStore ops;
    Store& store = *ops.store;
    store.setViews(viewsOf({{"inbox", "A B C"}, {"search", "B"}, {"done", "X*"}}));
    store.complete(task("B"));

    store.toast()->undo();

    EXPECT_EQ(shown(store.views()), (Shape{{"inbox", "A B C"}, {"search", "B"}, {"done", "X*"}}));
    EXPECT_TRUE(store.ticking().isEmpty());
    // Undo does not withdraw the queued check-off. It adds a second change behind it, so the order
    // of the two decides how the task ends up.
    EXPECT_EQ(linesOf(store.pending()), linesOf({{"PATCH", "B", doneTrue}, {"PATCH", "B", doneFalse}}));
}

// The undo function is copied out of the toast and so outlives the store. It has to notice that
// the store is gone instead of reaching into freed memory.
TEST(StoreTasks, UndoDoesNothingOnceTheStoreIsGone)
{
    // Declared outside the block below, whose end destroys the store while this copy lives on.
    std::function<void()> undo;
    {
        OpsStore ops;
        ops.store->setViews(viewsOf({{"inbox", "A"}}));
        ops.store->complete(task("A"));
        undo = ops.store->toast()->undo;
    }
    // There is nothing left to compare; the test passes if the call returns without touching the
    // destroyed store.
    undo();
}

// ---- The one-second tick ----

// What happens around the tick of one check-off, all rows played at once so that the second is
// waited for only once.
struct TickCase {
    // Shown through SCOPED_TRACE, since the rows share one test and have no test name of their
    // own.
    const char* name;
    Shape before;
    // The word handed to task(), naming the one task that is checked off.
    QString task;
    std::function<void(Store&)> right;  // just after the check-off
    std::function<void(Store&)> later;  // after the tick
    // Turns two expectations around: the task must still count as ticking after the second, and
    // the disk is not compared.
    bool sessionChanges;  // right starts another session
    // Compared with the views in memory and, unless the session changed, with those on disk.
    Shape afterTick;
    // Looked at only in rows that have a later step.
    Shape end;  // after later
};

// Fills the end field of rows without a later step, where it is not compared.
Shape noChange;

// Uses the toast showing at the moment of the call, so a check-off must have come before it and
// its toast must still be there.
void undo(Store& store)
{
    store.toast()->undo();
}

// Takes the first two tasks out, so "A B D" becomes "D" and an index saved earlier can lie beyond
// the end.
void shortenInbox(Store& store)
{
    store.editViews([](Store::Views& views) { views[QStringLiteral("inbox")].remove(0, 2); });
}

// Raises the generation without touching the views, which is enough to make the pending tick a
// stale one.
void newSession(Store& store)
{
    store.setGeneration(store.generation() + 1);
}

// Three passes: check off in every store, wait once for all of them, then compare store by store.
// Starting the wait inside the first loop would cost one second per row.
TEST(StoreTasks, TickTakesTheTaskOutOfOpenViewsOnlyAfterOneSecond)
{
    const QList<TickCase> rows{
        {"leavesOpenViewsOnly",
         {{"inbox", "A B C"}, {"list:7", "B"}, {"lists", "B"}, {"search", "B"}, {"done", "X*"}, {"done:inbox", ""}},
         "B",
         {},
         {},
         false,
         {{"inbox", "A C"}, {"list:7", ""}, {"lists", ""}, {"search", "B*"}, {"done", "B* X*"}, {"done:inbox", "B*"}},
         noChange},
        {"undoWithinTheSecondKeepsIt",
         {{"inbox", "A B C"}},
         "B",
         undo,
         {},
         false,
         {{"inbox", "A B C"}},
         noChange},
        {"undoAfterTheSecondPutsItBackAtItsIndex",
         {{"inbox", "A B C D"}, {"search", "C"}, {"done", ""}},
         "C",
         {},
         undo,
         false,
         {{"inbox", "A B D"}, {"search", "C*"}, {"done", "C*"}},
         {{"inbox", "A B C D"}, {"search", "C"}, {"done", ""}}},
        {"undoAfterTheSecondIntoAShorterViewPutsItLast",
         {{"inbox", "A B C D"}},
         "C",
         {},
         [](Store& s) {
             // The order matters: C stood at index 2, and with only D left that index is past the
             // end, so the undo puts C last and gives "D C".
             shortenInbox(s);
             undo(s);
         },
         false,
         {{"inbox", "A B D"}},
         {{"inbox", "D C"}}},
        {"noTickAfterASessionChange",
         {{"inbox", "A B"}},
         "B",
         newSession,
         {},
         true,
         {{"inbox", "A B*"}},
         noChange},
    };

    // Keeps every store alive until the comparison; a store destroyed at the end of its loop pass
    // would not be there when its tick is due.
    std::vector<std::unique_ptr<OpsStore>> stores;
    for (const TickCase& row : rows) {
        stores.push_back(std::make_unique<OpsStore>());
        Store& store = *stores.back()->store;
        store.setViews(viewsOf(row.before));
        store.complete(task(row.task));
        // A row's {} is an empty std::function, which tests false and would throw if called. This
        // step runs before the event loop does, so it comes before the tick.
        if (row.right)
            row.right(store);
    }
    QElapsedTimer clock;
    clock.start();
    // Started after every check-off: when it fires, every tick has had its second.
    bool waited = false;
    QTimer::singleShot(1000, Qt::PreciseTimer, [&] { waited = true; });
    // The ticks fire in here, since the timers need a running event loop.
    runUntil([&] { return waited; });

    for (size_t i = 0; i < stores.size(); ++i) {
        const TickCase& row = rows[i];
        Store& store = *stores[i]->store;
        // Adds the row's name to each failure below, which would otherwise point only at a line
        // shared by all rows.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(store.views()), row.afterTick);
        // A tick that ran removes its task from the set. After a session change the tick does
        // nothing, so the task stays in it.
        EXPECT_EQ(store.ticking().isEmpty(), !row.sessionChanges);
        if (!row.sessionChanges) {
            // What the tick leaves is on disk, the done views' new copies included.
            ASSERT_TRUE(stores[i]->keptOnDisk());
            // Must come before the later step, which changes the views again.
            EXPECT_EQ(shown(stores[i]->keptOnDisk()->views), row.afterTick);
        }
        if (row.later) {
            row.later(store);
            EXPECT_EQ(shown(store.views()), row.end);
        }
    }
}

// Guards the lower limit of the delay, which the test above cannot do because it looks only after
// the second is over.
TEST(StoreTasks, TickWaitsAFullSecond)
{
    OpsStore ops;
    Store& store = *ops.store;
    store.setViews(viewsOf({{"inbox", "A"}}));
    QElapsedTimer clock;
    // Started before the check-off, so the measured time includes the whole tick; started after
    // it, a correct tick could measure slightly under 1000 ms.
    clock.start();
    store.complete(task("A"));

    runUntil([&] { return store.ticking().isEmpty(); });

    // A precise timer never fires early; a coarse one may by up to 5%.
    EXPECT_GE(clock.elapsed(), 1000);
    // The view loses its last task but stays cached as an empty one.
    EXPECT_EQ(shown(store.views()), (Shape{{"inbox", ""}}));
}

// A page loaded within the second no longer lists the task that is still shown as just done. The
// open view has to keep it until the tick removes it, while the done view takes the server's
// answer as it is.
TEST(StoreTasks, AReloadWhileTheTaskTicksKeepsItInOpenViewsOnly)
{
    OpsStore ops;
    Store& store = *ops.store;
    store.setViews(viewsOf({{"inbox", "A B"}, {"done", "X*"}}));
    store.complete(task("B"));
    // Sends the check-off before the reloads, so that B stays in the inbox because it is ticking
    // and not because its change is still queued.
    ops.sendQueue();
    // The done tasks were cleared on the server within the second: it lists B nowhere.
    ops.fake.on(QStringLiteral("GET"), QStringLiteral("/tasks?view=inbox&limit=5000"), Answer::ok(pageBody({"A"})));
    ops.fake.on(QStringLiteral("GET"), QStringLiteral("/tasks?view=done"), Answer::ok(pageBody({})));

    runTask(store.loadView(QStringLiteral("inbox")));
    runTask(store.loadView(QStringLiteral("done")));

    // Confirms that both reloads finished within the second. Had the tick already fired, the next
    // comparisons would not test a ticking task.
    ASSERT_EQ(store.ticking(), QSet<QUuid>{uuidFor(QStringLiteral("B"))});
    // The open view keeps it until its tick; the done view, which no tick cleans, shows the server's.
    EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), (QStringList{"A", "B"}));
    EXPECT_EQ(titlesOf(store, QStringLiteral("done")), QStringList());
    runUntil([&] { return store.ticking().isEmpty(); });
    // The copy held back during the reload must not outlast the tick.
    EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), QStringList{"A"});
    EXPECT_EQ(titlesOf(store, QStringLiteral("done")), QStringList());
}

// ---- Cache and detached store ----

TEST(StoreTasks, CacheReadBackEqualsTheViewsInMemory)
{
    OpsStore ops;
    Store& store = *ops.store;
    store.setViews(viewsOf({{"inbox", "A B"}, {"done", ""}}));

    store.addTasks(QStringLiteral("new one\nnew two"), QStringLiteral("inbox"));
    ASSERT_TRUE(ops.keptOnDisk());
    // Compares the views themselves and not their short text, so what is read back has to equal
    // the items in memory.
    EXPECT_EQ(ops.keptOnDisk()->views, store.views());

    // The check-off's done copy is on disk at once, and so is the change it queued.
    store.complete(task("A"));
    EXPECT_EQ(ops.keptOnDisk()->views, store.views());
    EXPECT_EQ(shown(ops.keptOnDisk()->views).value("done"), QStringLiteral("A*"));
    EXPECT_EQ(ops.pendingOnDisk(), store.pending());
    // Two PUTs for the two added lines and one PATCH for the check-off.
    EXPECT_EQ(ops.pendingOnDisk().size(), 3);
}

// Runs the operations that normally queue or write, one after another on one store, then checks
// that only memory changed.
TEST(StoreTasks, DetachedStoreChangesViewsButQueuesAndWritesNothing)
{
    OpsStore ops;
    Store& store = *ops.store;
    store.setViews(viewsOf({{"inbox", "A B"}, {"search", "B"}}));
    // Has to come before the first operation, which would otherwise queue a change and write
    // files.
    store.setDetached(true);

    store.complete(task("A"));
    store.update(task("B"), {{"title", "B2"}}, [](TaskItem& item) { setTitle(item, QStringLiteral("B2")); });
    store.addTasks(QStringLiteral("C"), QStringLiteral("inbox"));
    store.saveDraft(QStringLiteral("note"), uuidFor(QStringLiteral("B")));
    store.deleteTask(task("B"));
    // Gives work posted to the event loop a chance to run, so that a delayed write or request
    // would be seen below.
    QCoreApplication::processEvents();

    // C was added on top, A is checked off but still within its second, and B was renamed and then
    // deleted.
    EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), (QStringList{"C", "A"}));
    EXPECT_TRUE(store.pending().isEmpty());
    EXPECT_FALSE(QFile::exists(ops.disk().file(QStringLiteral("kept.json"))));
    EXPECT_FALSE(QFile::exists(ops.disk().file(QStringLiteral("pending.json"))));
    // Not even the folder may be made, which also covers the draft saved above.
    EXPECT_FALSE(ops.disk().exists());
    EXPECT_TRUE(ops.fake.requests().isEmpty());
}

// ---- Drafts ----

TEST(StoreTasks, DraftIsAJsonStringInAnUpperCaseNamedFile)
{
    OpsStore ops;
    Store& store = *ops.store;
    const QUuid id = uuidFor(QStringLiteral("B"));
    // QUuid writes lower-case digits, so only the id is raised; prefix and ending stay lower case.
    // The spelling matters on file systems that tell the two apart.
    const QString file = QStringLiteral("draft-") + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");

    EXPECT_FALSE(store.draft(id));
    store.saveDraft(QStringLiteral("line \"one\"\nzwei ü"), id);
    EXPECT_EQ(*ops.disk().readBytes(file), QByteArray("\"line \\\"one\\\"\\nzwei ü\""));
    EXPECT_EQ(store.draft(id), QStringLiteral("line \"one\"\nzwei ü"));

    // Saving no text removes the file, so an absent draft and a cleared one look the same.
    store.saveDraft(std::nullopt, id);
    EXPECT_FALSE(ops.disk().has(file));
    EXPECT_FALSE(store.draft(id));

    // This is valid JSON but not a string, and it must read as no draft instead of as an error or
    // an empty text.
    ops.disk().writeBytes("{\"not\":\"a string\"}", file);
    EXPECT_FALSE(store.draft(id));
}

// The second draft shows that only the file of the deleted task goes.
TEST(StoreTasks, DeleteRemovesTheDraft)
{
    OpsStore ops;
    Store& store = *ops.store;
    const QUuid id = uuidFor(QStringLiteral("B"));
    store.saveDraft(QStringLiteral("long note"), id);
    store.saveDraft(QStringLiteral("other"), uuidFor(QStringLiteral("A")));

    store.deleteTask(task("B"));

    EXPECT_FALSE(store.draft(id));
    EXPECT_EQ(store.draft(uuidFor(QStringLiteral("A"))), QStringLiteral("other"));
}

// ---- Adding tasks ----

QString repeated(const QString& piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// One call of addTasks with what it should make. The expected titles also give the number of PUTs,
// even where no view shows the tasks.
struct AddCase {
    const char* name;
    QString text;
    // The key of the view the user adds from; a list key with a valid number also decides the
    // list.
    QString key;
    Shape before;
    QStringList titles;  // of the new tasks, top first
    // The list expected from the key; empty when the key names the inbox or its number cannot be
    // read.
    std::optional<qint64> listId;
    QString viewGaining;  // where the new tasks stand; empty for none
};

void PrintTo(const AddCase& row, std::ostream* out)
{
    *out << row.name;
}

// Only ties the parameter type to the test; each row makes its own store.
class AddTasks : public ::testing::TestWithParam<AddCase> {};

// Checks the views first and collects the new tasks from the top of the gaining view, then matches
// each queued PUT with its task. Rows without a gaining view can check only the queue.
TEST_P(AddTasks, MakesOneTaskPerLineOnTopAndQueuesTheLastLineFirst)
{
    const AddCase& row = GetParam();
    OpsStore ops;
    Store& store = *ops.store;
    store.setViews(viewsOf(row.before));
    // Cut to whole seconds like the times of the new tasks. A task made at 12:00:05.7 carries
    // 12:00:05, which would lie before an uncut start of 12:00:05.6.
    const QDateTime before = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);

    store.addTasks(row.text, row.key);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    QList<TaskItem> made;
    if (!row.viewGaining.isEmpty()) {
        // The new tasks stand on top, so the first ones are exactly those made. The view must hold
        // at least that many.
        made = store.views().value(row.viewGaining).first(row.titles.size());
        for (auto view = store.views().cbegin(); view != store.views().cend(); ++view) {
            if (view.key() != row.viewGaining) {
                EXPECT_EQ(view.value(), viewsOf(row.before).value(view.key())) << qPrintable(view.key());
            }
        }
    } else {
        // Compares the whole map, so a view made by mistake fails here too.
        EXPECT_EQ(store.views(), viewsOf(row.before));
    }
    QStringList titles;
    for (const TaskItem& item : made) {
        titles.append(item.title);
        EXPECT_EQ(item.listId, row.listId);
        EXPECT_EQ(item.list, row.listId ? std::optional<QString>(listName(*row.listId)) : std::nullopt);
        EXPECT_FALSE(item.done);
        EXPECT_FALSE(item.note);
        EXPECT_FALSE(item.due);
        // Both optionals are dereferenced below, so the test has to stop here if one is empty.
        ASSERT_TRUE(item.createdAt && item.updatedAt);
        EXPECT_EQ(item.createdAt, item.updatedAt);
        EXPECT_EQ(item.createdAt->time().msec(), 0);
        EXPECT_TRUE(*item.createdAt >= before && *item.createdAt <= after);
    }
    // Without a gaining view nothing was collected, although the row still lists the titles that
    // its PUTs must carry.
    if (!row.viewGaining.isEmpty()) {
        EXPECT_EQ(titles, row.titles);
    }

    // One PUT per line, the last line's first, each body exactly the title, open, and the list.
    const QList<Store::Pending> queue = store.pending();
    // The loop below uses the queue's length to index the titles, so the sizes must agree first.
    ASSERT_EQ(queue.size(), row.titles.size());
    for (qsizetype i = 0; i < queue.size(); ++i) {
        // Counts backwards: with two titles, change 0 belongs to title 1 and change 1 to title 0.
        const qsizetype line = row.titles.size() - 1 - i;
        EXPECT_EQ(queue[i].method, QStringLiteral("PUT"));
        // QJsonObject writes its keys in sorted order, so the body reads done, list_id, title
        // whatever the order of insertion.
        QJsonObject body{{"title", row.titles[line]}, {"done", false}};
        if (row.listId)
            body.insert("list_id", *row.listId);
        EXPECT_EQ(queue[i].body, QJsonDocument(body).toJson(QJsonDocument::Compact));
        if (!made.isEmpty()) {
            // The id in the PUT is the one the shown task already has, so the local copy and the
            // server's are the same task.
            EXPECT_EQ(queue[i].task, made[line].id);
        }
    }
    EXPECT_TRUE(ops.fake.requests().isEmpty());
}

// 499 of these are 998 UTF-16 units, so a cut by QString's length would end the title far too
// early.
const QString accented = QStringLiteral("e\u0301");  // one character, two scalars
// Eight UTF-16 units in five scalars; the cut must keep the first family whole as character 500
// and drop the second.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // one character

// Line breaks, trimming and the 500-character cut come first, then the keys. "list:+8" reads as 8
// and fills the view "list:8", while a number that is missing, malformed or beyond 64 bits adds to
// the inbox without a list. In the last row no inbox is cached, so the task is only queued and no
// view is made for it.
INSTANTIATE_TEST_SUITE_P(
    Table, AddTasks,
    ::testing::Values(
        AddCase{"twoWordsWithBlankLineSpacesAndFinalBreak",
                "milk\n\n  eggs \n",
                "inbox",
                {{"inbox", "A"}},
                {"milk", "eggs"},
                std::nullopt,
                "inbox"},
        AddCase{"everyLineBreakCharacterSplits",
                QStringLiteral("a\r\nb\rc\u000Bd\u000Ce\u0085f\u2028g\u2029h"),
                "inbox",
                {},
                {"a", "b", "c", "d", "e", "f", "g", "h"},
                std::nullopt,
                "inbox"},
        AddCase{"onlySpacesAndTabsAreTrimmed",
                QStringLiteral("\t \u00A0\u3000 x y \t\n\u200Bz\u200B"),
                "inbox",
                {},
                {"x y", QStringLiteral("\u200Bz\u200B")},
                std::nullopt,
                "inbox"},
        AddCase{"onlyBlanksAndBreaksAddNothing", "\n \t\r\n\u2028  ", "inbox", {{"inbox", "A"}}, {}, std::nullopt, ""},
        AddCase{"titleCutTo500Characters",
                repeated(QStringLiteral("x"), 600),
                "inbox",
                {},
                {repeated(QStringLiteral("x"), 500)},
                std::nullopt,
                "inbox"},
        AddCase{"titleCutCountsUserPerceivedCharacters",
                repeated(accented, 499) + family + family + QStringLiteral("tail"),
                "inbox",
                {},
                {repeated(accented, 499) + family},
                std::nullopt,
                "inbox"},
        AddCase{"uncachedListViewOfTheKeyIsMade",
                "one\ntwo",
                "list:7",
                {{"inbox", "A"}},
                {"one", "two"},
                7,
                "list:7"},
        AddCase{"listKeyWithSign", "one", "list:+8", {{"list:8", ""}}, {"one"}, 8, "list:8"},
        AddCase{"listKeyWithNothingAfterIt", "one", "list:", {{"inbox", "A"}}, {"one"}, std::nullopt, "inbox"},
        AddCase{"listKeyOnlyASign", "one", "list:-", {{"inbox", "A"}}, {"one"}, std::nullopt, "inbox"},
        AddCase{"listKeyBeyond64Bits", "one", "list:99999999999999999999", {{"inbox", "A"}}, {"one"}, std::nullopt,
                "inbox"},
        AddCase{"listKeyThatIsNoNumberAddsToTheCachedInbox",
                "one",
                "list:7x",
                {{"inbox", "A"}},
                {"one"},
                std::nullopt,
                "inbox"},
        AddCase{"listKeyThatIsNoNumberAndNoCachedInboxShowsNothing",
                "one",
                "list: 7",
                {{"list:7", ""}},
                {"one"},
                std::nullopt,
                ""}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

// List 99 has no known name, so the task gets its id but an empty name, and the view is made all
// the same.
TEST(StoreTasks, AddToUnknownListMakesItsViewWithoutListName)
{
    OpsStore ops;
    Store& store = *ops.store;

    store.addTasks(QStringLiteral("one"), QStringLiteral("list:99"));

    ASSERT_EQ(store.views().value(QStringLiteral("list:99")).size(), 1);
    const TaskItem made = store.views().value(QStringLiteral("list:99")).value(0);
    EXPECT_EQ(made.listId, 99);
    EXPECT_FALSE(made.list);
    EXPECT_EQ(store.pending().value(0).body, QByteArray(R"({"done":false,"list_id":99,"title":"one"})"));
}

// Tests the splitting alone: " a " keeps its blanks here, since trimming is a separate step of
// adding tasks.
TEST(SplitLines, DropsEmptyPiecesAndKeepsBlanks)
{
    EXPECT_EQ(splitLines(QStringLiteral("\r\n a \n\n\nb\u2028")), (QStringList{" a ", "b"}));
    // A null string gives no lines at all, not one empty line.
    EXPECT_EQ(splitLines(QString()), QStringList());
}

// ---- Reordering tasks ----

struct MoveCase {
    const char* name;
    QString view;  // of "inbox"
    // Offsets in the old order. A set has no order of its own, so the moved tasks keep the order
    // they have in the view.
    QSet<qsizetype> from;
    // The gap to move to, counted in the old order before anything is taken out. Three tasks have
    // gaps 0 to 3, so 3 is the end and 4 is refused.
    qsizetype to;
    QString after;  // the new order of "inbox"
    QList<QPair<QString, QString>> queued;  // moved task -> the task it names as "after" ("" for null)
};

void PrintTo(const MoveCase& row, std::ostream* out)
{
    *out << row.name;
}

class MoveTasks : public ::testing::TestWithParam<MoveCase> {};

// Holds the new order against the queue: each moved task names the task now directly above it, so
// the changes must be applied from the top down.
TEST_P(MoveTasks, MovesTheBlockAndQueuesOneAfterPerMovedTaskInTheNewOrder)
{
    const MoveCase& row = GetParam();
    OpsStore ops;
    Store& store = *ops.store;
    // The same tasks stand in a second view to show that its order is left alone.
    store.setViews(viewsOf({{"inbox", row.view}, {"search", row.view}}));
    // Made after setViews, so that only signals from the move are counted.
    QSignalSpy viewsChanged(&store, &Store::viewsChanged);

    store.moveTasks(QStringLiteral("inbox"), row.from, row.to);

    // Only the view of the key changes.
    EXPECT_EQ(shown(store.views()), (Shape{{"inbox", row.after}, {"search", row.view}}));
    // A block gives one signal however many tasks it has, and a refused move gives none.
    EXPECT_EQ(viewsChanged.count(), row.queued.isEmpty() ? 0 : 1);
    QList<Change> expected;
    for (const auto& [moved, after] : row.queued) {
        // The first place has no task above it and sends null; otherwise the id goes out in lower
        // case, quoted as a JSON string.
        const QByteArray value = after.isEmpty()
                                     ? QByteArray("null")
                                     : '"' + uuidFor(after).toString(QUuid::WithoutBraces).toLower().toUtf8() + '"';
        expected.append({"PATCH", moved, "{\"after\":" + value + '}'});
    }
    EXPECT_EQ(linesOf(store.pending()), linesOf(expected));
    EXPECT_TRUE(ops.fake.requests().isEmpty());
}

// Moving offsets 0 and 2 of "A B C D E" to 5 leaves "B D E" and puts A and C behind it, so A names
// E and C names A. Moving a task onto itself keeps the order but still queues a change. One offset
// or destination out of range, or no offsets, leaves everything as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, MoveTasks,
    ::testing::Values(MoveCase{"lastOfFiveToTop", "A B C D E", {4}, 0, "E A B C D", {{"E", ""}}},
                      MoveCase{"firstOfThreeToEnd", "A B C", {0}, 3, "B C A", {{"A", "C"}}},
                      MoveCase{"twoApartMoveTogether", "A B C D E", {0, 2}, 5, "B D E A C", {{"A", "E"}, {"C", "A"}}},
                      MoveCase{"twoApartToTheTop", "A B C D E", {3, 1}, 0, "B D A C E", {{"B", ""}, {"D", "B"}}},
                      MoveCase{"downOnePlace", "A B C", {0}, 2, "B A C", {{"A", "B"}}},
                      MoveCase{"ontoItselfStillQueues", "A B C", {1}, 1, "A B C", {{"B", "A"}}},
                      MoveCase{"destinationBeyondTheEnd", "A B C", {0}, 4, "A B C", {}},
                      MoveCase{"offsetOutsideTheView", "A B C", {3}, 0, "A B C", {}},
                      MoveCase{"negativeOffset", "A B C", {-1}, 0, "A B C", {}},
                      MoveCase{"negativeDestination", "A B C", {1}, -1, "A B C", {}},
                      MoveCase{"noOffsets", "A B C", {}, 0, "A B C", {}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// Unlike adding a task, a move does not make the missing view, and it queues nothing.
TEST(StoreTasks, MoveInAViewThatIsNotCachedDoesNothing)
{
    OpsStore ops;
    Store& store = *ops.store;
    store.setViews(viewsOf({{"inbox", "A B"}}));

    store.moveTasks(QStringLiteral("list:7"), {0}, 0);

    EXPECT_EQ(shown(store.views()), (Shape{{"inbox", "A B"}}));
    EXPECT_TRUE(store.pending().isEmpty());
}

}  // namespace

/*
 * Runs a real store against a scripted transport to pin down how view keys become task requests
 * and how the answers reach the cached views. Store tests build a fresh SyncStore and script the
 * answers before a load asks for them. They then run enter or loadView to its end with runTask, or
 * start it with drive while its answer is held, change the store, and release the answer. The
 * outcome is read from views, loaded, nextOffsets, revisions and the copy on disk. Much of the
 * code covers answers that must be dropped because the store moved on while they were under way.
 */
#include "SyncTestSupport.h"

#include <QSignalSpy>

namespace {

using Answer = FakeTransport::Answer;

// An absent id alone means the inbox. Zero and negative ids still give list keys, so a test of the
// id for truth or for being positive would send list 0 or -3 to the wrong view.
TEST(ViewKey, NamesTheInboxOrAList)
{
    EXPECT_EQ(viewKey(std::nullopt), QStringLiteral("inbox"));
    EXPECT_EQ(viewKey(7), QStringLiteral("list:7"));
    EXPECT_EQ(viewKey(0), QStringLiteral("list:0"));
    EXPECT_EQ(viewKey(-3), QStringLiteral("list:-3"));
}

struct MappingCase {
    QString key;
    QString request;  // the encoded path and query after "/api"
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing row by its key rather than by its raw bytes.
void PrintTo(const MappingCase& row, std::ostream* out)
{
    *out << row.key.toStdString();
}

class ViewRequestMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ViewRequestMapping, SendsTheQueryOfTheKey)
{
    SyncStore sync;
    // The answer has to be in the queue before the load starts, since the load takes it from
    // there.
    sync.fake.enqueue(Answer::ok(pageBody({})));

    runTask(sync.store->loadView(GetParam().key));

    // A fatal check, because first() on an empty list would be undefined behaviour in the lines
    // below.
    ASSERT_EQ(sync.fake.requests().size(), 1);
    EXPECT_EQ(sync.fake.requests().first().method, QStringLiteral("GET"));
    EXPECT_EQ(sync.fake.requests().first().apiPath(), GetParam().request);
    EXPECT_FALSE(sync.fake.requests().first().body);
    // View loads go out unconditionally. The page is wanted in full even when the store already
    // holds a revision for that key.
    EXPECT_FALSE(sync.fake.requests().first().header("If-None-Match"));
}

// A key that is neither a fixed name nor starts with "list:" becomes a done query, with its first
// five characters cut off as the list id: "done:12" gives "12", while "abc" is too short and gives
// an empty id. Done queries carry no limit. In the last row each emoji takes two UTF-16 units, so
// cutting five units would stop in the middle of the third one, whereas cutting five characters
// leaves "42".
INSTANTIATE_TEST_SUITE_P(
    Table, ViewRequestMapping,
    ::testing::Values(MappingCase{"inbox", "/tasks?view=inbox&limit=5000"},
                      MappingCase{"list:12", "/tasks?view=list&list_id=12&limit=5000"},
                      MappingCase{"lists", "/tasks?view=open&limit=5000"},
                      MappingCase{"done", "/tasks?view=done"},
                      MappingCase{"done:inbox", "/tasks?view=done&list_id=inbox"},
                      MappingCase{"done:12", "/tasks?view=done&list_id=12"},
                      MappingCase{"today", "/tasks?view=today&limit=5000"},
                      MappingCase{"abc", "/tasks?view=done&list_id="},
                      MappingCase{"list:", "/tasks?view=list&list_id=&limit=5000"},
                      MappingCase{"list:a+b", "/tasks?view=list&list_id=a%2Bb&limit=5000"},
                      MappingCase{"done:a b&c=d#e", "/tasks?view=done&list_id=a%20b%26c%3Dd%23e"},
                      // Five characters as the user sees them, not five UTF-16 units.
                      MappingCase{QStringLiteral("\U0001F642\U0001F642\U0001F642\U0001F642\U0001F64242"),
                                  "/tasks?view=done&list_id=42"}));

TEST(StoreViews, WithoutATokenNothingIsRequested)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setToken(std::nullopt);

    runTask(store.enter(QStringLiteral("inbox")));

    // The screen is counted even though no load can run, so the count stays right for the later
    // leave.
    EXPECT_EQ(store.active().value(QStringLiteral("inbox")), 1);
    EXPECT_TRUE(sync.fake.requests().isEmpty());
}

TEST(StoreViews, EnterAndLeaveCountScreens)
{
    SyncStore sync;
    Store& store = *sync.store;
    sync.fake.on(QStringLiteral("GET"), QStringLiteral("/tasks"), Answer::ok(pageBody({})));

    // Leaving a key that was never entered must neither create an entry nor push a count below
    // zero.
    store.leave(QStringLiteral("inbox"));
    EXPECT_TRUE(store.active().isEmpty());

    runTask(store.enter(QStringLiteral("inbox")));
    runTask(store.enter(QStringLiteral("inbox")));
    runTask(store.enter(QStringLiteral("done")));
    // A second enter of the same key raises its count instead of being ignored, and it loads
    // again: the three enters account for the three requests checked below.
    EXPECT_EQ(store.active(), (QMap<QString, qint64>{{QStringLiteral("inbox"), 2}, {QStringLiteral("done"), 1}}));

    store.leave(QStringLiteral("inbox"));
    // One of the two inbox screens is still open, so the key stays active. The next leave brings
    // the count to zero and removes the entry, which is why the map ends up empty rather than
    // holding zeros.
    EXPECT_EQ(store.active().value(QStringLiteral("inbox")), 1);
    store.leave(QStringLiteral("inbox"));
    store.leave(QStringLiteral("done"));
    EXPECT_TRUE(store.active().isEmpty());
    // Leaving starts nothing and keeps the cached views.
    EXPECT_EQ(sync.fake.requests().size(), 3);
    EXPECT_TRUE(store.views().contains(QStringLiteral("inbox")));
}

TEST(StoreViews, EnterCountsBeforeItsLoadReturns)
{
    SyncStore sync;
    Store& store = *sync.store;
    // A held answer stays out until releaseAll, which leaves time to look at the store while the
    // request is under way.
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("A")})).held());

    auto entered = std::make_shared<testsupport::Outcome<void>>();
    // Unlike runTask, drive returns with the load still unfinished. The shared outcome tells later
    // whether it has ended.
    testsupport::drive(store.enter(QStringLiteral("inbox")), entered);
    EXPECT_EQ(store.active().value(QStringLiteral("inbox")), 1);
    EXPECT_FALSE(entered->finished);

    sync.fake.releaseAll();
    runUntil([&] { return entered->finished; });
    EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), QStringList{QStringLiteral("A")});
}

TEST(StoreViews, AFirstPageBecomesTheViewWithItsOffsetAndRevision)
{
    SyncStore sync;
    Store& store = *sync.store;
    // The two numbers are the page's next offset, 50, and its revision, 9.
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("A"), QStringLiteral("B")}, 50, 9)));

    runTask(store.loadView(QStringLiteral("done")));

    EXPECT_EQ(titlesOf(store, QStringLiteral("done")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(store.nextOffsets().value(QStringLiteral("done")), 50);
    EXPECT_EQ(store.revisions().value(QStringLiteral("done")), 9);
    EXPECT_TRUE(store.loaded().contains(QStringLiteral("done")));
    // Checked fatally because the next line reads through the result. The disk copy has to match
    // the views in memory.
    ASSERT_TRUE(sync.keptOnDisk());
    EXPECT_EQ(specOf(sync.keptOnDisk()->views), specOf(store.views()));

    // A page without them removes both.
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("A")})));
    runTask(store.loadView(QStringLiteral("done")));
    // The earlier 50 and 9 must not outlive the page they belonged to, or the store would go on
    // from an offset that the new first page no longer offers.
    EXPECT_FALSE(store.nextOffsets().contains(QStringLiteral("done")));
    EXPECT_FALSE(store.revisions().contains(QStringLiteral("done")));
    EXPECT_EQ(titlesOf(store, QStringLiteral("done")), QStringList{QStringLiteral("A")});
}

TEST(StoreViews, AnUnchangedReloadLeavesTheViewsUnassignedButStillCounts)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("A"), QStringLiteral("B")}}}));
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("A"), QStringLiteral("B")}, 100, 4)));
    // Attached after setViews, so that a signal from the setup is not counted.
    QSignalSpy viewsChanged(&store, &Store::viewsChanged);

    runTask(store.loadView(QStringLiteral("inbox")));

    // The page holds the same two tasks in the same order, so the views are not assigned and
    // nothing bound to them redraws. The bookkeeping below still has to move, as the offset and
    // the revision are news even when the tasks are not.
    EXPECT_EQ(viewsChanged.count(), 0);
    EXPECT_TRUE(store.loaded().contains(QStringLiteral("inbox")));
    EXPECT_EQ(store.nextOffsets().value(QStringLiteral("inbox")), 100);
    EXPECT_EQ(store.revisions().value(QStringLiteral("inbox")), 4);
    EXPECT_TRUE(sync.keptOnDisk());
}

// While changes wait, a first page would take back what the screen shows.
TEST(StoreViews, AnswersAreDroppedWhileChangesWait)
{
    // Both keys are tried because the lists fill also writes the inbox view, so it needs the same
    // guard as a plain inbox load.
    for (const QString& key : {QStringLiteral("inbox"), QStringLiteral("lists")}) {
        SCOPED_TRACE(key.toStdString());
        SyncStore sync;
        Store& store = *sync.store;
        store.setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("Mine")}}}));
        store.setPending({changeOf(QStringLiteral("A:Mine"))});
        sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("Theirs")}, 50, 3)));
        // A copy by value, which later changes to the store cannot reach.
        const Store::Views before = store.views();

        runTask(store.enter(key));

        // The request still goes out while a change waits; it is the answer that is thrown away.
        // The key is not marked as loaded either, so the store does not take the cached view for a
        // fresh one.
        EXPECT_EQ(sync.fake.requests().size(), 1);
        EXPECT_EQ(store.views(), before);
        EXPECT_TRUE(store.loaded().isEmpty());
        EXPECT_TRUE(store.nextOffsets().isEmpty());
        EXPECT_TRUE(store.revisions().isEmpty());
    }
}

TEST(StoreViews, AFailedLoadChangesNothing)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("A")}}}));
    sync.fake.enqueue(Answer::status(500));
    // The second failure arrives with a success status: the body is valid JSON, but the task's id
    // is not a UUID. One unreadable task must reject the page, not empty the view.
    sync.fake.enqueue(Answer::ok(R"({"tasks":[{"id":"nope"}]})"));

    runTask(store.loadView(QStringLiteral("inbox")));
    runTask(store.loadView(QStringLiteral("inbox")));

    EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), QStringList{QStringLiteral("A")});
    // A cached view does not make its key loaded; that takes an accepted answer.
    EXPECT_TRUE(store.loaded().isEmpty());
    EXPECT_FALSE(store.message());
}

TEST(StoreViews, A401EndsTheSession)
{
    SyncStore sync;
    Store& store = *sync.store;
    sync.fake.enqueue(Answer::detail(401, QStringLiteral("expired")));

    runTask(store.loadView(QStringLiteral("inbox")));

    // The token is dropped without a message, so the end of the session is not reported as a
    // failed load.
    EXPECT_FALSE(store.token());
    EXPECT_FALSE(store.message());
}

// The tasks put back come back done, also when the cached copy was open (a load had brought the
// server's copy from before the check-off): the tick takes out only done copies.
TEST(StoreViews, TickingTasksKeepTheirPlacesAsDone)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom(
        {{QStringLiteral("inbox"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}}}));
    // Index 3 is D, which makes D the cached copy that is already done, while A stays open.
    store.editViews([](Store::Views& views) { views[QStringLiteral("inbox")][3].done = true; });
    store.setTicking({uuidFor(QStringLiteral("A")), uuidFor(QStringLiteral("D"))});
    // The server leaves out both ticking tasks. The merge has to put A back before B and D after
    // C, turning [B, C] into [A, B, C, D].
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("B"), QStringLiteral("C")})));

    runTask(store.loadView(QStringLiteral("inbox")));

    EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    QList<bool> done;
    for (const TaskItem& task : store.views().value(QStringLiteral("inbox")))
        done.append(task.done);
    // A was open in the cache and comes back done; B and C keep the open state the server sent.
    EXPECT_EQ(done, (QList<bool>{true, false, false, true}));
}

TEST(StoreViews, ATickingTaskTheServerStillSendsTakesTheServersPlaceAndFields)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("A"), QStringLiteral("B")}}}));
    store.setTicking({uuidFor(QStringLiteral("A"))});
    // Only the title differs from the cached A, so the id still matches the ticking one.
    TaskItem renamed = taskNamed(QStringLiteral("A"));
    renamed.title = QStringLiteral("A renamed");
    sync.fake.enqueue(Answer::ok(pageOf({taskNamed(QStringLiteral("B")), renamed})));

    runTask(store.loadView(QStringLiteral("inbox")));

    // A is in the page, so it is not put back a second time. It follows B, as the server ordered
    // it, and has the new title, not the cached place and title.
    EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), (QStringList{QStringLiteral("B"), QStringLiteral("A renamed")}));
}

TEST(StoreViews, TheListsFillGivesEveryListOfTheStateItsView)
{
    SyncStore sync;
    Store& store = *sync.store;
    // Three lists are known, but the page below holds inbox tasks alone, so the lists get their
    // views from the state and not from the tasks.
    store.setState(syncState(3, QStringLiteral("2024-05-01"), {TaskList{1, QStringLiteral("One")}, TaskList{2, QStringLiteral("Two")}, TaskList{3, QStringLiteral("Three")}}));
    store.setViews(viewsFrom({{QStringLiteral("list:2"), {QStringLiteral("Gone")}},
                              {QStringLiteral("list:8"), {QStringLiteral("Other")}},
                              {QStringLiteral("done"), {QStringLiteral("Old")}}}));
    // Set beforehand to values other than the page's 99 and 42, to show that a lists fill leaves
    // offsets and revisions alone.
    store.setNextOffsets({{QStringLiteral("inbox"), 5}});
    store.setRevisions({{QStringLiteral("inbox"), 2}});
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("I1"), QStringLiteral("I2")}, 99, 42)));

    runTask(store.enter(QStringLiteral("lists")));

    // Lists 1 to 3 become empty views, and "Gone" disappears from list 2 because the page no
    // longer has it. List 8 is not in the state and has no task in the page, so it keeps its
    // content, as does the done view.
    EXPECT_EQ(specOf(store.views()), (ViewSpec{{QStringLiteral("inbox"), {QStringLiteral("I1"), QStringLiteral("I2")}},
                                               {QStringLiteral("list:1"), {}},
                                               {QStringLiteral("list:2"), {}},
                                               {QStringLiteral("list:3"), {}},
                                               {QStringLiteral("list:8"), {QStringLiteral("Other")}},
                                               {QStringLiteral("done"), {QStringLiteral("Old")}}}));
    // The filled views count as loaded along with "lists" itself, although that key gets no view
    // of its own. The untouched "list:8" and "done" do not.
    EXPECT_EQ(store.loaded(), (QSet<QString>{QStringLiteral("inbox"), QStringLiteral("list:1"), QStringLiteral("list:2"),
                                             QStringLiteral("list:3"), QStringLiteral("lists")}));
    EXPECT_FALSE(store.views().contains(QStringLiteral("lists")));
    EXPECT_EQ(store.nextOffsets(), (QMap<QString, qint64>{{QStringLiteral("inbox"), 5}}));
    EXPECT_EQ(store.revisions(), (QMap<QString, qint64>{{QStringLiteral("inbox"), 2}}));
    ASSERT_TRUE(sync.keptOnDisk());
    EXPECT_EQ(specOf(sync.keptOnDisk()->views), specOf(store.views()));
}

TEST(StoreViews, TheListsFillMakesAViewForAListTheStateLacks)
{
    SyncStore sync;
    Store& store = *sync.store;
    TaskItem stray = taskNamed(QStringLiteral("S"));
    // No state is set here, so the task's own list id is the sole source for the view "list:77".
    // Without that view the task would be lost from the cache.
    stray.listId = 77;
    sync.fake.enqueue(Answer::ok(pageOf({stray, taskNamed(QStringLiteral("I"))})));

    runTask(store.loadView(QStringLiteral("lists")));

    EXPECT_EQ(specOf(store.views()), (ViewSpec{{QStringLiteral("inbox"), {QStringLiteral("I")}},
                                               {QStringLiteral("list:77"), {QStringLiteral("S")}}}));
}

TEST(StoreViews, AnswersOfAnEndedSessionAreDropped)
{
    SyncStore sync;
    Store& store = *sync.store;
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("A")}, 50, 3)).held());

    auto load = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.loadView(QStringLiteral("inbox")), load);
    // The session ends and another begins before the answer arrives. A check that merely asks
    // whether a token exists would let the old session's page into the new one, and onto its disk.
    store.endSession(false);
    store.setToken(QStringLiteral("tok2"));
    store.setDetached(false);
    sync.fake.releaseAll();
    runUntil([&] { return load->finished; });

    EXPECT_TRUE(store.views().isEmpty());
    EXPECT_TRUE(store.loaded().isEmpty());
    EXPECT_TRUE(store.nextOffsets().isEmpty());
    EXPECT_FALSE(sync.keptOnDisk());
}

// Answers can come back in another order than their requests left: the view keeps the newest.
TEST(StoreViews, AnOlderAnswerArrivingLastLeavesTheNewerOne)
{
    SyncStore sync;
    Store& store = *sync.store;
    // Answers are handed out in the order they were queued: the first load gets the held "Old",
    // the second gets "New" at once.
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("Old")})).held());
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("New")})));

    auto older = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.loadView(QStringLiteral("inbox")), older);
    runTask(store.loadView(QStringLiteral("inbox")));
    // Makes sure the newer page is in place before the older one is released; otherwise the last
    // check would prove nothing about their order.
    ASSERT_EQ(titlesOf(store, QStringLiteral("inbox")), QStringList{QStringLiteral("New")});

    sync.fake.releaseAll();
    runUntil([&] { return older->finished; });
    EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), QStringList{QStringLiteral("New")});
}

// The lists fill covers every list's view: a view that a later load filled keeps that answer,
// the others take the fill's.
TEST(StoreViews, AnOlderListsFillLeavesTheViewsThatANewerLoadFilled)
{
    SyncStore sync;
    Store& store = *sync.store;
    QList<TaskItem> open{taskNamed(QStringLiteral("InboxTask")), taskNamed(QStringLiteral("OldListTask"))};
    // Moves the second task to list 2, so the held fill has something for the inbox and something
    // for the list that the newer load fills.
    open[1].listId = 2;
    sync.fake.enqueue(Answer::ok(pageOf(open)).held());
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("NewListTask")})));

    auto fill = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.loadView(QStringLiteral("lists")), fill);
    runTask(store.loadView(QStringLiteral("list:2")));
    sync.fake.releaseAll();
    runUntil([&] { return fill->finished; });

    // Age is judged view by view. The fill is older than the load of list 2 and loses there, but
    // it is still the newest answer for the inbox, and it still marks "lists" as loaded.
    EXPECT_EQ(titlesOf(store, QStringLiteral("list:2")), QStringList{QStringLiteral("NewListTask")});
    EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), QStringList{QStringLiteral("InboxTask")});
    EXPECT_TRUE(store.loaded().contains(QStringLiteral("lists")));
}

// A load that left while a change waited, answered after the queue emptied: the server may have made
// the page before it took the change.
TEST(StoreViews, AnAnswerThatLeftWhileChangesWaitedIsDroppedThoughTheyWentOutSince)
{
    for (const QString& key : {QStringLiteral("inbox"), QStringLiteral("lists")}) {
        SCOPED_TRACE(key.toStdString());
        SyncStore sync;
        Store& store = *sync.store;
        store.setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("A")}}}));
        store.setPending({changeOf(QStringLiteral("C1:B"), QStringLiteral("DELETE"))});
        sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("A"), QStringLiteral("B")})).held());

        auto load = std::make_shared<testsupport::Outcome<void>>();
        testsupport::drive(store.loadView(key), load);
        // The queue is empty again by the time the answer arrives, so looking at it only then
        // would accept the page and bring the deleted B back.
        store.setPending({});
        sync.fake.releaseAll();
        runUntil([&] { return load->finished; });

        EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), QStringList{QStringLiteral("A")});
        EXPECT_TRUE(store.loaded().isEmpty());
    }
}

// A change made while a load was out, and sent before its answer came: the answer cannot hold the
// change and would take it back on screen, with nothing left to correct it.
TEST(StoreViews, AnAnswerThatLeftBeforeAChangeIsDropped)
{
    for (const QString& key : {QStringLiteral("inbox"), QStringLiteral("lists")}) {
        SCOPED_TRACE(key.toStdString());
        SyncStore sync;
        Store& store = *sync.store;
        store.setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("A"), QStringLiteral("B")}}}));
        sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("A"), QStringLiteral("B")})).held());
        // The refresh that follows the change finds the server out of reach.
        sync.fake.on(QStringLiteral("GET"), QStringLiteral("/state"), Answer::failure());

        auto load = std::make_shared<testsupport::Outcome<void>>();
        testsupport::drive(store.loadView(key), load);
        // Takes B out of the view and queues its deletion while the load is out. The queue is
        // empty when the request leaves and again when the answer arrives, so comparing those two
        // moments is not enough: the store has to notice that a change was made in between.
        store.deleteTask(taskNamed(QStringLiteral("B")));
        // Sent and accepted meanwhile.
        store.setPending({});
        sync.fake.releaseAll();
        runUntil([&] { return load->finished; });

        // The late page still lists B, and accepting it would show the deleted task again.
        EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), QStringList{QStringLiteral("A")});
    }
}

}  // namespace

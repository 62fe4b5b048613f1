/*
 * Checks how a store loads further pages of a view and runs searches, against a fake transport
 * that gives scripted answers. A test seeds views, next offsets and revisions by view key, scripts
 * the answers, then calls the store and compares the requests and the state left behind. Where
 * timing matters, the answer is held: the call is driven to its request, the test changes
 * something, and only then releases the answer. Search results share the same maps under the key
 * "search", so paging and searching can disturb each other. Answers must be scripted before the
 * call that will use them.
 */
#include "SyncTestSupport.h"

namespace {

using Answer = FakeTransport::Answer;

// The key and offset are put into the store, and the request is the path they must lead to. A part
// after the colon becomes list_id, so "done:12" asks for view=done&list_id=12.
struct NextPageCase {
    QString key;
    qint64 offset;
    QString request;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type. Without it a failing row would be printed as raw bytes.
void PrintTo(const NextPageCase& row, std::ostream* out)
{
    *out << row.key.toStdString() << '@' << row.offset;
}

class NextPageRequest : public ::testing::TestWithParam<NextPageCase> {};

TEST_P(NextPageRequest, AsksForThePageAfterTheCachedPart)
{
    SyncStore sync;
    Store& store = *sync.store;
    // Set for each row, but only the "search" rows may show it, as q=milk.
    store.setSearchQuery(QStringLiteral("milk"));
    store.setNextOffsets({{GetParam().key, GetParam().offset}});
    // An empty page is enough, since only the request is checked here.
    sync.fake.enqueue(Answer::ok(pageBody({})));

    runTask(store.loadMore(GetParam().key));

    // This has to stop the test on failure, because first() needs a request to return.
    ASSERT_EQ(sync.fake.requests().size(), 1);
    EXPECT_EQ(sync.fake.requests().first().method, QStringLiteral("GET"));
    EXPECT_EQ(sync.fake.requests().first().apiPath(), GetParam().request);
}

// An offset of 0 or below leaves the offset parameter out: "done" at 0 asks for /tasks?view=done,
// and "search" at -1 keeps its limit of 200 but names no offset. Searches ask for view=all, not
// for a view of their own.
INSTANTIATE_TEST_SUITE_P(Table, NextPageRequest,
                         ::testing::Values(NextPageCase{"done", 50, "/tasks?view=done&offset=50"},
                                           NextPageCase{"done:12", 50, "/tasks?view=done&list_id=12&offset=50"},
                                           NextPageCase{"done:inbox", 50, "/tasks?view=done&list_id=inbox&offset=50"},
                                           NextPageCase{"search", 200, "/tasks?view=all&q=milk&limit=200&offset=200"},
                                           NextPageCase{"inbox", 10, "/tasks?view=inbox&offset=10"},
                                           NextPageCase{"list:3", 10, "/tasks?view=list&list_id=3&offset=10"},
                                           NextPageCase{"done", 0, "/tasks?view=done"},
                                           NextPageCase{"search", -1, "/tasks?view=all&q=milk&limit=200"}));

// A key with no entry among the next offsets has no further page, so the call must end without a
// request and without leaving the key marked as loading.
TEST(StorePaging, NothingToLoadWithoutANextOffset)
{
    SyncStore sync;
    runTask(sync.store->loadMore(QStringLiteral("done")));
    EXPECT_TRUE(sync.fake.requests().isEmpty());
    EXPECT_TRUE(sync.store->loadingMore().isEmpty());
}

TEST(StorePaging, OneNextPageOfAKeyAtATime)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom({{QStringLiteral("done"), {QStringLiteral("A")}}}));
    store.setNextOffsets({{QStringLiteral("done"), 50}});
    // The body names no next offset, which makes this the last page. Holding it keeps the first
    // call open while the second one is made.
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("B")})).held());

    auto first = std::make_shared<testsupport::Outcome<void>>();
    // The call is started and left waiting, so the loading mark can be checked before any answer
    // arrives.
    testsupport::drive(store.loadMore(QStringLiteral("done")), first);
    EXPECT_EQ(store.loadingMore(), QSet<QString>{QStringLiteral("done")});
    // This call runs to its end while the first still waits. If it sent a request of its own, the
    // same page would be fetched twice.
    runTask(store.loadMore(QStringLiteral("done")));
    EXPECT_EQ(sync.fake.requests().size(), 1);

    sync.fake.releaseAll();
    runUntil([&] { return first->finished; });
    EXPECT_EQ(titlesOf(store, QStringLiteral("done")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // The last page ends the paging.
    EXPECT_FALSE(store.nextOffsets().contains(QStringLiteral("done")));
    EXPECT_TRUE(store.loadingMore().isEmpty());
    // The longer view has to reach the disk too, or the next start would show only the part before
    // this page.
    ASSERT_TRUE(sync.keptOnDisk());
    EXPECT_EQ(specOf(sync.keptOnDisk()->views), specOf(store.views()));
}

// The page overlaps the cached view: B is in both, under different titles. The cached B stays as
// it is and only C is added, so a page never overwrites a task already in this view.
TEST(StorePaging, APageAppendsOnlyTasksNotYetInTheView)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom({{QStringLiteral("done"), {QStringLiteral("A"), QStringLiteral("B@cached")}}}));
    store.setNextOffsets({{QStringLiteral("done"), 2}});
    // Equal to the revision 5 in the answer, so the page is appended and the view is not reloaded.
    store.setRevisions({{QStringLiteral("done"), 5}});
    // Unsent changes do not stop a next page.
    store.setPending({changeOf(QStringLiteral("C1:A"))});
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("B@server"), QStringLiteral("C")}, 4, 5)));

    runTask(store.loadMore(QStringLiteral("done")));

    EXPECT_EQ(titlesOf(store, QStringLiteral("done")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B@cached"), QStringLiteral("C")}));
    // The offset comes from the answer. It is 4 although the view now holds three tasks, so it
    // can't be worked out from the view's size.
    EXPECT_EQ(store.nextOffsets().value(QStringLiteral("done")), 4);
}

// Revisions of the first page and of the next one: both absent count as equal.
struct RevisionCase {
    const char* name;
    // Revision stored with the cached view. Empty means that the store has no entry for the key.
    std::optional<qint64> first;
    // Revision carried by the answer to the next page.
    std::optional<qint64> next;
    // True when the page is added with one request, false when a second request must replace the
    // whole view.
    bool appended;
};

void PrintTo(const RevisionCase& row, std::ostream* out)
{
    *out << row.name;
}

class NextPageRevision : public ::testing::TestWithParam<RevisionCase> {};

// A page cut from a changed list could skip or repeat tasks, so it may only be joined to a first
// part of the same revision. With 5 stored and 6 in the answer, B is thrown away and the view is
// asked for again without an offset.
TEST_P(NextPageRevision, AppendsOrReloadsTheView)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom({{QStringLiteral("done"), {QStringLiteral("A")}}}));
    store.setNextOffsets({{QStringLiteral("done"), 1}});
    if (GetParam().first)
        store.setRevisions({{QStringLiteral("done"), *GetParam().first}});
    // Answers are tied to paths here and not queued in order, because the second request is made
    // only in the rows that reload.
    sync.fake.on(QStringLiteral("GET"), QStringLiteral("/tasks?view=done&offset=1"),
                 Answer::ok(pageBody({QStringLiteral("B")}, 2, GetParam().next)));
    sync.fake.on(QStringLiteral("GET"), QStringLiteral("/tasks?view=done"),
                 Answer::ok(pageBody({QStringLiteral("Z"), QStringLiteral("A")}, 2, 9)));

    runTask(store.loadMore(QStringLiteral("done")));

    if (GetParam().appended) {
        EXPECT_EQ(sync.fake.requests().size(), 1);
        EXPECT_EQ(titlesOf(store, QStringLiteral("done")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    } else {
        // Guards the index below, which would be out of range if the reload had not been sent.
        ASSERT_EQ(sync.fake.requests().size(), 2);
        EXPECT_EQ(sync.fake.requests()[1].apiPath(), QStringLiteral("/tasks?view=done"));
        // The reload replaces the view in the order of the answer. B is missing, which shows that
        // the mismatched page was not merged first.
        EXPECT_EQ(titlesOf(store, QStringLiteral("done")), (QStringList{QStringLiteral("Z"), QStringLiteral("A")}));
        EXPECT_EQ(store.revisions().value(QStringLiteral("done")), 9);
    }
    // Both answers carry the offset 2, so this holds on either path.
    EXPECT_EQ(store.nextOffsets().value(QStringLiteral("done")), 2);
    EXPECT_TRUE(store.loadingMore().isEmpty());
}

// A revision missing on one side only counts as a change, so "firstOnly" and "nextOnly" reload.
// The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, NextPageRevision,
                         ::testing::Values(RevisionCase{"same", 5, 5, true}, RevisionCase{"bothAbsent", {}, {}, true},
                                           RevisionCase{"changed", 5, 6, false},
                                           RevisionCase{"firstOnly", 5, {}, false},
                                           RevisionCase{"nextOnly", {}, 6, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// For a search, a changed revision means running the whole query again. The requests are number 0
// for the first search, 1 for its next page and 2 for the repeated search.
TEST(StorePaging, ASearchPageOfAnotherRevisionRunsTheSearchAgain)
{
    SyncStore sync;
    Store& store = *sync.store;
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("A")}, 1, 5)));
    runTask(store.search(QStringLiteral("milk")));
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("B")}, 2, 6)).held());
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("C")}, std::nullopt, 6)).held());

    auto more = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.loadMore(QStringLiteral("search")), more);
    // The index counts the requests from the start, including the first search, which was answered
    // at once.
    sync.fake.release(1);
    runUntil([&] { return sync.fake.requests().size() == 3; });
    // The search started over: the old results are gone while it runs.
    EXPECT_FALSE(store.views().contains(QStringLiteral("search")));
    // The repeated search is still part of the same loadMore call, so the key stays marked until
    // that ends.
    EXPECT_EQ(store.loadingMore(), QSet<QString>{QStringLiteral("search")});
    sync.fake.release(2);
    runUntil([&] { return more->finished; });

    EXPECT_EQ(sync.fake.requests()[2].apiPath(), QStringLiteral("/tasks?view=all&q=milk&limit=200"));
    // Neither the old A nor the rejected B may be left beside the fresh result.
    EXPECT_EQ(titlesOf(store, QStringLiteral("search")), QStringList{QStringLiteral("C")});
    EXPECT_EQ(store.revisions().value(QStringLiteral("search")), 6);
    EXPECT_TRUE(store.loadingMore().isEmpty());
}

TEST(StorePaging, APageIsDroppedWhenTheOffsetMovedMeanwhile)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom({{QStringLiteral("done"), {QStringLiteral("A")}}}));
    store.setNextOffsets({{QStringLiteral("done"), 1}});
    // This page was asked for at offset 1 and would set the offset to 2 if it were accepted.
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("B")}, 2)).held());

    auto more = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.loadMore(QStringLiteral("done")), more);
    // A reload of the view answers first and sets another offset.
    store.setNextOffsets({{QStringLiteral("done"), 30}});
    sync.fake.releaseAll();
    runUntil([&] { return more->finished; });

    // The page no longer continues the view once the offset is 30. Appending B would leave a gap,
    // and storing 2 would undo the newer offset.
    EXPECT_EQ(titlesOf(store, QStringLiteral("done")), QStringList{QStringLiteral("A")});
    EXPECT_EQ(store.nextOffsets().value(QStringLiteral("done")), 30);
    EXPECT_TRUE(store.loadingMore().isEmpty());
}

TEST(StorePaging, ASearchPageIsDroppedWhenANewSearchStarted)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setSearchQuery(QStringLiteral("milk"));
    store.setNextOffsets({{QStringLiteral("search"), 200}});
    // Goes to the page of the "milk" search and stays held, while the next answer serves the
    // "bread" search at once.
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("Old")}, 400)).held());
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("New")}, 200)));

    auto more = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.loadMore(QStringLiteral("search")), more);
    runTask(store.search(QStringLiteral("bread")));
    sync.fake.releaseAll();
    runUntil([&] { return more->finished; });

    EXPECT_EQ(titlesOf(store, QStringLiteral("search")), QStringList{QStringLiteral("New")});
    // The new search also ends at offset 200, the very offset the old page was sent with.
    // Comparing offsets alone would therefore accept the stale page.
    EXPECT_EQ(store.nextOffsets().value(QStringLiteral("search")), 200);
}

TEST(StorePaging, AFailedPageIsShownAndChangesNothing)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom({{QStringLiteral("done"), {QStringLiteral("A")}}}));
    store.setNextOffsets({{QStringLiteral("done"), 1}});
    sync.fake.enqueue(Answer::detail(400, QStringLiteral("bad offset")));

    runTask(store.loadMore(QStringLiteral("done")));

    // The server's detail is shown as a sentence: "bad offset" gets a capital letter and a full
    // stop.
    EXPECT_EQ(store.message(), QStringLiteral("Bad offset."));
    EXPECT_EQ(titlesOf(store, QStringLiteral("done")), QStringList{QStringLiteral("A")});
    // The offset stays at 1, so the same page can be asked for again.
    EXPECT_EQ(store.nextOffsets().value(QStringLiteral("done")), 1);
    EXPECT_TRUE(store.loadingMore().isEmpty());
}

TEST(StorePaging, APageOfAnEndedSessionIsDropped)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setNextOffsets({{QStringLiteral("done"), 1}});
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("B")})).held());

    auto more = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.loadMore(QStringLiteral("done")), more);
    // The session ends and another begins while the page is on its way. The offset is put back to
    // 1 as well, so it can't be what tells the late answer apart.
    store.endSession(false);
    store.setToken(QStringLiteral("tok2"));
    store.setDetached(false);
    store.setNextOffsets({{QStringLiteral("done"), 1}});
    sync.fake.releaseAll();
    runUntil([&] { return more->finished; });

    EXPECT_TRUE(store.views().isEmpty());
    EXPECT_FALSE(store.message());
}

// Clearing is done locally: the results, their offset and an earlier failure mark go, so no next
// page can be asked for. The revision entry stays at 3.
TEST(StoreSearch, AnEmptyTextClearsTheResultsWithoutARequest)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom({{QStringLiteral("search"), {QStringLiteral("A")}}}));
    store.setNextOffsets({{QStringLiteral("search"), 200}});
    store.setRevisions({{QStringLiteral("search"), 3}});
    store.setSearchQuery(QStringLiteral("milk"));
    store.setSearchFailed(true);

    runTask(store.search(QString()));

    EXPECT_FALSE(store.views().contains(QStringLiteral("search")));
    EXPECT_FALSE(store.nextOffsets().contains(QStringLiteral("search")));
    EXPECT_EQ(store.revisions().value(QStringLiteral("search")), 3);
    EXPECT_FALSE(store.searchFailed());
    EXPECT_EQ(store.searchQuery(), QString());
    EXPECT_TRUE(sync.fake.requests().isEmpty());
}

TEST(StoreSearch, ResultsComeWithTheirOffsetAndRevisionEvenWhileChangesWait)
{
    SyncStore sync;
    Store& store = *sync.store;
    // A waiting change must not keep the results out of the store.
    store.setPending({changeOf(QStringLiteral("C1:A"))});
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("A"), QStringLiteral("B")}, 200, 7)));

    runTask(store.search(QStringLiteral("a+b")));

    // The plus sign has to be escaped as %2B, since a bare one in a query is commonly read as a
    // space.
    EXPECT_EQ(sync.fake.requests().first().apiPath(), QStringLiteral("/tasks?view=all&q=a%2Bb&limit=200"));
    EXPECT_EQ(titlesOf(store, QStringLiteral("search")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(store.nextOffsets().value(QStringLiteral("search")), 200);
    EXPECT_EQ(store.revisions().value(QStringLiteral("search")), 7);
    EXPECT_EQ(store.searchQuery(), QStringLiteral("a+b"));
    // Search results don't make the key count as a loaded view.
    EXPECT_FALSE(store.loaded().contains(QStringLiteral("search")));
    // Results reach the disk with the next save that something else makes.
    EXPECT_FALSE(sync.keptOnDisk());
}

TEST(StoreSearch, TheAnswerOfAReplacedSearchIsDropped)
{
    // The second search is for the same text: only a sequence, not the text, tells them apart.
    for (const QString& second : {QStringLiteral("milk"), QStringLiteral("bread")}) {
        SCOPED_TRACE(second.toStdString());
        // A fresh store for each round, so nothing from the first text can reach the second.
        SyncStore sync;
        Store& store = *sync.store;
        sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("First")})).held());
        sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("Second")})).held());

        auto first = std::make_shared<testsupport::Outcome<void>>();
        testsupport::drive(store.search(QStringLiteral("milk")), first);
        auto latest = std::make_shared<testsupport::Outcome<void>>();
        testsupport::drive(store.search(second), latest);
        // The answers come back in reverse order. The older one arrives last and would overwrite
        // the newer result if the store took whatever came in.
        sync.fake.release(1);
        runUntil([&] { return latest->finished; });
        sync.fake.release(0);
        runUntil([&] { return first->finished; });

        EXPECT_EQ(titlesOf(store, QStringLiteral("search")), QStringList{QStringLiteral("Second")});
    }
}

TEST(StoreSearch, TheAnswerOfACancelledSearchIsDropped)
{
    SyncStore sync;
    Store& store = *sync.store;
    sync.fake.enqueue(Answer::ok(pageBody({QStringLiteral("A")})).held());
    // The search is given a pointer to this, so it has to live until the search has finished.
    Cancellation cancellation;

    auto search = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.search(QStringLiteral("milk"), &cancellation), search);
    // Cancelled before the answer is released, so a good answer meets a search that nobody wants.
    // That is neither a result nor a failure.
    cancellation.cancel();
    sync.fake.releaseAll();
    runUntil([&] { return search->finished; });

    EXPECT_FALSE(store.views().contains(QStringLiteral("search")));
    EXPECT_FALSE(store.searchFailed());
}

TEST(StoreSearch, AFailureIsKeptQuietUntilTheNextSearch)
{
    SyncStore sync;
    Store& store = *sync.store;
    sync.fake.enqueue(Answer::status(500));
    runTask(store.search(QStringLiteral("milk")));
    EXPECT_TRUE(store.searchFailed());
    // Unlike a failed next page, a failed search sets only its mark and no message.
    EXPECT_FALSE(store.message());
    EXPECT_FALSE(store.views().contains(QStringLiteral("search")));

    sync.fake.enqueue(Answer::ok(pageBody({})).held());
    auto retry = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.search(QStringLiteral("milk")), retry);
    // The mark goes when the new search starts, not when its answer arrives, which is why the
    // answer is held here.
    EXPECT_FALSE(store.searchFailed());
    sync.fake.releaseAll();
    runUntil([&] { return retry->finished; });
    EXPECT_EQ(store.views().value(QStringLiteral("search")), QList<TaskItem>{});
    // value() gives an empty list for a missing key too, so this check is what tells "nothing
    // found" from "no result".
    EXPECT_TRUE(store.views().contains(QStringLiteral("search")));
}

TEST(StoreSearch, ASearchOfAnEndedSessionSetsNoFailure)
{
    SyncStore sync;
    Store& store = *sync.store;
    // The same status marks a failure in a running session. Here it arrives after the session
    // ended and must leave no trace.
    sync.fake.enqueue(Answer::status(500).held());

    auto search = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.search(QStringLiteral("milk")), search);
    store.endSession(false);
    sync.fake.releaseAll();
    runUntil([&] { return search->finished; });

    EXPECT_FALSE(store.searchFailed());
    EXPECT_TRUE(store.views().isEmpty());
}

}  // namespace

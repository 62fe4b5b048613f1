/*
 * Checks how the store keeps a queue of task changes and sends it to the server. A change is saved
 * and queued first, and a flush then sends the queue one change at a time, oldest first. Each
 * answer either settles its change, so that the next one goes out, or stops the flush and leaves
 * the rest in memory and on disk. The tests script the answers, run or drive a flush, and compare
 * the requests with the queue, the flags and the returned pair. Held answers let a test replace
 * the queue, add to it or end the session in the middle of a send.
 */
#include "SyncTestSupport.h"

#include <QSignalSpy>

namespace {

using Answer = FakeTransport::Answer;

// Each entry is the short name of a change, a colon and its task, so "A:TA" is change A of task
// TA.
const QStringList threeChanges{QStringLiteral("A:TA"), QStringLiteral("B:TB"), QStringLiteral("C:TC")};

// Turns a queue into short names for comparing. Only the names listed here are handed over as
// candidates, so a test that brings in another one has to add it.
QStringList namesOf(const QList<Store::Pending>& queue)
{
    return changeNames(queue, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                               QStringLiteral("X")});
}

// One row of the outcome table: the answer the middle change gets, and what the flush does with it.
struct OutcomeCase {
    const char* name;
    QString method;  // of the middle change
    Answer answer;
    // Shows whether the flush went on to the third change or stopped at the second.
    QStringList sent;  // paths, in order
    QStringList left;  // the queue afterwards, in memory and on disk
    // Empty when the answer must pass without telling the user.
    std::optional<QString> toast;
    // The first value says whether the queue was emptied, the second whether a change got through.
    // If B stops the flush after A was accepted, that gives {false, true}. The 401 row expects
    // {false, false} although A was accepted, because the session is over.
    Store::FlushResult result;
};

// Keeps failure output readable: GoogleTest would otherwise print the bytes of the row.
void PrintTo(const OutcomeCase& row, std::ostream* out)
{
    *out << row.name;
}

const QStringList allSent{taskPath(QStringLiteral("TA")), taskPath(QStringLiteral("TB")), taskPath(QStringLiteral("TC"))};
// The third change must not overtake the second, so C is missing here.
const QStringList stoppedAtB{taskPath(QStringLiteral("TA")), taskPath(QStringLiteral("TB"))};
// A was accepted and is gone, while B keeps its place at the head for the next try.
const QStringList waitB{QStringLiteral("B"), QStringLiteral("C")};
const QString patch = QStringLiteral("PATCH");
const QString put = QStringLiteral("PUT");

class FlushOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// The tested answer goes to the middle change, so one run shows three things: that an earlier
// success is kept, what happens to the change itself, and whether a later change still goes out.
TEST_P(FlushOutcome, OfTheMiddleOfThreeChanges)
{
    const OutcomeCase& row = GetParam();
    SyncStore sync;
    Store& store = *sync.store;
    store.setPending({changeOf(threeChanges[0]), changeOf(threeChanges[1], row.method), changeOf(threeChanges[2])});
    sync.fake.enqueue(Answer::ok());
    sync.fake.enqueue(row.answer);
    // Scripted in every row, but left unused when the flush stops at B.
    sync.fake.enqueue(Answer::ok());
    // Read before the flush, because a 401 raises it.
    const qint64 generation = store.generation();

    const Store::FlushResult result = runTask(store.flush());

    QStringList paths;
    for (const FakeTransport::Request& request : sync.fake.requests())
        paths.append(request.path());
    EXPECT_EQ(paths, row.sent);
    // value() returns a default request if fewer than two were sent, so a short list fails the
    // comparison and doesn't read out of range.
    EXPECT_EQ(sync.fake.requests().value(1).method, row.method);
    EXPECT_EQ(result, row.result);
    EXPECT_FALSE(store.flushing());
    EXPECT_EQ(namesOf(sync.pendingOnDisk()), row.left);
    // The index has to be checked first, since std::get throws when the answer holds a transport
    // error and not a response.
    if (row.answer.outcome.index() == 0 && std::get<HttpResponse>(row.answer.outcome).status == 401) {
        // The session ended: memory is emptied, the queue waits on disk for the next sign-in.
        EXPECT_FALSE(store.token());
        // The step to the next generation marks the old session as over.
        EXPECT_EQ(store.generation(), generation + 1);
        EXPECT_TRUE(store.pending().isEmpty());
        EXPECT_FALSE(store.waiting());
    } else {
        EXPECT_EQ(namesOf(store.pending()), row.left);
        // The waiting flag has to agree with the queue: set when something is left, clear when all
        // went out.
        EXPECT_EQ(store.waiting(), !row.left.isEmpty());
    }
    if (row.toast) {
        // Stops the test before the toast is read through, which needs one to be there.
        ASSERT_TRUE(store.toast());
        // The text is the server's detail made into a sentence: "title is too long" becomes "Title
        // is too long.", while "Bad request." doesn't get a second full stop.
        EXPECT_EQ(store.toast()->text, *row.toast);
        EXPECT_FALSE(store.toast()->undo);
    } else {
        EXPECT_FALSE(store.toast());
    }
}

// The rows fall into four groups. Statuses 200, 204, 299 and 304 settle the change. Connection
// errors, cancelling, 408, 429, 500 and 503 may pass, so the flush stops and B waits. A 401 ends
// the session and keeps the queue on disk. The other answers would be the same on every try, so
// the change is dropped and C still goes out, with a toast to tell the user. A 404 is silent for
// PATCH and DELETE, where the task is gone anyway, but not for PUT.
INSTANTIATE_TEST_SUITE_P(
    Table, FlushOutcome,
    ::testing::Values(
        OutcomeCase{"ok200", patch, Answer::ok(), allSent, {}, std::nullopt, {true, true}},
        OutcomeCase{"ok204", patch, Answer::status(204), allSent, {}, std::nullopt, {true, true}},
        OutcomeCase{"ok299", patch, Answer::status(299), allSent, {}, std::nullopt, {true, true}},
        OutcomeCase{"notModified304", patch, Answer::status(304), allSent, {}, std::nullopt, {true, true}},
        OutcomeCase{"noConnection", patch, Answer::failure(TransportError::Kind::NoConnection), stoppedAtB, waitB,
                    std::nullopt, {false, true}},
        OutcomeCase{"timedOut", patch, Answer::failure(TransportError::Kind::TimedOut), stoppedAtB, waitB, std::nullopt,
                    {false, true}},
        OutcomeCase{"cancelled", patch, Answer::cancelled(), stoppedAtB, waitB, std::nullopt, {false, true}},
        OutcomeCase{"requestTimeout408", patch, Answer::detail(408, QStringLiteral("too slow")), stoppedAtB, waitB,
                    std::nullopt, {false, true}},
        OutcomeCase{"tooMany429", patch, Answer::detail(429, QStringLiteral("slow down")), stoppedAtB, waitB,
                    std::nullopt, {false, true}},
        OutcomeCase{"server500", patch, Answer::status(500, "<html>oops</html>"), stoppedAtB, waitB, std::nullopt,
                    {false, true}},
        OutcomeCase{"server503", put, Answer::detail(503, QStringLiteral("down")), stoppedAtB, waitB, std::nullopt,
                    {false, true}},
        OutcomeCase{"unauthorized401", patch, Answer::detail(401, QStringLiteral("bad token")), stoppedAtB, waitB,
                    std::nullopt, {false, false}},
        OutcomeCase{"patchNotFound404", patch, Answer::detail(404, QStringLiteral("Task not found")), allSent, {},
                    std::nullopt, {true, true}},
        OutcomeCase{"deleteNotFound404", QStringLiteral("DELETE"), Answer::detail(404, QStringLiteral("Task not found")),
                    allSent, {}, std::nullopt, {true, true}},
        OutcomeCase{"putNotFound404", put, Answer::detail(404, QStringLiteral("list not found")), allSent, {},
                    QStringLiteral("List not found."), {true, true}},
        OutcomeCase{"rejected422", patch, Answer::detail(422, QStringLiteral("title is too long")), allSent, {},
                    QStringLiteral("Title is too long."), {true, true}},
        OutcomeCase{"rejected400WithFullStop", patch, Answer::detail(400, QStringLiteral("Bad request.")), allSent, {},
                    QStringLiteral("Bad request."), {true, true}},
        OutcomeCase{"redirect302", patch, Answer::detail(302, QStringLiteral("moved")), allSent, {},
                    QStringLiteral("Moved."), {true, true}},
        OutcomeCase{"notHttpStatus0", patch, Answer::notHttp(R"({"detail":"not http"})"), allSent, {},
                    QStringLiteral("Not http."), {true, true}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST(StoreQueue, EnqueueSavesAndStartsTheRefreshOnlyAfterReturning)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("TA")}}}));
    // No request gets an answer, so the change stays in flight while the test looks at it.
    sync.fake.setHolding(true);

    store.enqueue(uuidFor(QStringLiteral("TA")), QStringLiteral("PATCH"), QJsonObject{{QStringLiteral("done"), true}});

    // Saving comes before sending: the queue and the views are on disk before the first request
    // leaves. A crash in between would not lose the change.
    EXPECT_TRUE(sync.fake.requests().isEmpty());
    ASSERT_EQ(store.pending().size(), 1);
    const Store::Pending& change = store.pending().first();
    EXPECT_EQ(change.task, uuidFor(QStringLiteral("TA")));
    EXPECT_EQ(change.method, QStringLiteral("PATCH"));
    EXPECT_EQ(change.body, QByteArray(R"({"done":true})"));
    EXPECT_EQ(sync.pendingOnDisk(), store.pending());
    ASSERT_TRUE(sync.keptOnDisk());
    EXPECT_EQ(specOf(sync.keptOnDisk()->views), specOf(store.views()));

    // The refresh starts only once the event loop runs.
    runUntil([&] { return !sync.fake.requests().isEmpty(); });
    EXPECT_EQ(sync.sent(), QStringList{QStringLiteral("PATCH ") + taskPath(QStringLiteral("TA"))});
}

TEST(StoreQueue, EnqueueWhileDetachedDoesNothing)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setDetached(true);

    store.enqueue(uuidFor(QStringLiteral("TA")), QStringLiteral("DELETE"), std::nullopt);
    // Gives a refresh the chance to start, so that the missing request below proves something.
    QCoreApplication::processEvents();

    EXPECT_TRUE(store.pending().isEmpty());
    // Nothing may be written either, neither the queue nor the views.
    EXPECT_FALSE(sync.disk().has(QStringLiteral("pending.json")));
    EXPECT_FALSE(sync.disk().has(QStringLiteral("kept.json")));
    EXPECT_TRUE(sync.fake.requests().isEmpty());
}

TEST(StoreQueue, DeleteGoesWithoutBodyOrContentType)
{
    SyncStore sync;
    Store& store = *sync.store;
    sync.fake.setHolding(true);
    store.enqueue(uuidFor(QStringLiteral("TA")), QStringLiteral("DELETE"), std::nullopt);
    EXPECT_FALSE(store.pending().first().body);

    runUntil([&] { return !sync.fake.requests().isEmpty(); });
    const FakeTransport::Request& request = sync.fake.requests().first();
    EXPECT_EQ(request.method, QStringLiteral("DELETE"));
    EXPECT_EQ(request.apiPath(), taskPath(QStringLiteral("TA")));
    EXPECT_FALSE(request.body);
    // With no body there is no content to describe, so the header has to be left out too.
    EXPECT_FALSE(request.header("Content-Type"));
}

TEST(StoreQueue, ABurstGoesOutThroughOneFlushInOrderThenOneStateRequest)
{
    SyncStore sync;
    Store& store = *sync.store;
    // Answers are tied to method and path here, so the order of the requests is left entirely to
    // the store and can be checked.
    sync.fake.on(QStringLiteral("GET"), QStringLiteral("/state"), Answer::ok(stateBody(syncState(8))));
    sync.fake.on(QStringLiteral("PATCH"), taskPath(QStringLiteral("TA")), Answer::ok());
    sync.fake.on(QStringLiteral("PUT"), taskPath(QStringLiteral("TB")), Answer::ok());
    sync.fake.on(QStringLiteral("DELETE"), taskPath(QStringLiteral("TC")), Answer::ok());
    // Has to exist before the first change is queued, or it could miss the flag going on.
    QSignalSpy flushing(&store, &Store::flushingChanged);

    store.enqueue(uuidFor(QStringLiteral("TA")), QStringLiteral("PATCH"), QJsonObject{{QStringLiteral("done"), true}});
    store.enqueue(uuidFor(QStringLiteral("TB")), QStringLiteral("PUT"),
                  QJsonObject{{QStringLiteral("title"), QStringLiteral("Milk")}, {QStringLiteral("done"), false}});
    store.enqueue(uuidFor(QStringLiteral("TC")), QStringLiteral("DELETE"), std::nullopt);
    // All three changes are queued before the event loop runs, so a single flush finds them
    // together.
    EXPECT_TRUE(sync.fake.requests().isEmpty());

    // The state is asked for last, so its arrival means that all the changes have been sent.
    runUntil([&] { return store.state() && store.state()->rev == 8; });
    EXPECT_EQ(sync.sent(), (QStringList{QStringLiteral("PATCH ") + taskPath(QStringLiteral("TA")),
                                        QStringLiteral("PUT ") + taskPath(QStringLiteral("TB")),
                                        QStringLiteral("DELETE ") + taskPath(QStringLiteral("TC")),
                                        QStringLiteral("GET /state")}));
    // QJsonObject keeps its keys sorted, so "done" comes before "title" although it was given
    // second.
    EXPECT_EQ(sync.fake.requests()[1].body, QByteArray(R"({"done":false,"title":"Milk"})"));
    // Without this header the request asks for the state itself and not for a 304.
    EXPECT_FALSE(sync.fake.requests()[3].header("If-None-Match"));
    EXPECT_EQ(flushing.count(), 2);  // on once, off once
    EXPECT_TRUE(store.pending().isEmpty());
    EXPECT_TRUE(sync.pendingOnDisk().isEmpty());
    EXPECT_FALSE(store.waiting());
}

TEST(StoreQueue, AFlushStartedDuringAnotherReturnsAtOnce)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setPending({changeOf(QStringLiteral("A:TA"))});
    // Set by hand, to show that the second flush leaves the flag alone and the first one clears
    // it.
    store.setWaiting(true);
    sync.fake.enqueue(Answer::ok().held());

    auto first = std::make_shared<testsupport::Outcome<Store::FlushResult>>();
    testsupport::drive(store.flush(), first);
    // Makes sure that the first flush really is in the middle of a send before the second one
    // starts.
    ASSERT_EQ(sync.fake.held().size(), 1);

    // {false, false} means that this call did nothing. It must not send A a second time or switch
    // off the flags of the flush that is still running.
    EXPECT_EQ(runTask(store.flush()), (Store::FlushResult{false, false}));
    EXPECT_EQ(sync.fake.requests().size(), 1);
    EXPECT_TRUE(store.waiting());
    EXPECT_TRUE(store.flushing());

    sync.fake.releaseAll();
    runUntil([&] { return first->finished; });
    EXPECT_EQ(first->value, (Store::FlushResult{true, true}));
    EXPECT_FALSE(store.waiting());
}

TEST(StoreQueue, AChangeQueuedDuringAHeldSendGoesOutInTheSameFlush)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setPending({changeOf(QStringLiteral("A:TA"))});
    sync.fake.enqueue(Answer::ok().held());
    sync.fake.enqueue(Answer::ok());

    auto flush = std::make_shared<testsupport::Outcome<Store::FlushResult>>();
    testsupport::drive(store.flush(), flush);
    // B joins the queue while A is on its way. The flush has to look at the queue again after A's
    // answer, or B would be left waiting with no one to send it.
    store.enqueue(uuidFor(QStringLiteral("TB")), QStringLiteral("PATCH"), QJsonObject{{QStringLiteral("done"), true}});
    // The refresh that the change starts finds the flush running and stops there.
    QCoreApplication::processEvents();
    EXPECT_EQ(sync.fake.requests().size(), 1);

    sync.fake.releaseAll();
    runUntil([&] { return flush->finished; });
    // One flush reports for both changes, including the one queued after it started.
    EXPECT_EQ(flush->value, (Store::FlushResult{true, true}));
    EXPECT_EQ(sync.sent(), (QStringList{QStringLiteral("PATCH ") + taskPath(QStringLiteral("TA")),
                                        QStringLiteral("PATCH ") + taskPath(QStringLiteral("TB"))}));
    EXPECT_TRUE(sync.pendingOnDisk().isEmpty());
}

// An accepted change may only be removed if it is still the one at the head. Here the head is X
// when A's answer arrives, so removing the first entry blindly would lose a change that was never
// sent.
TEST(StoreQueue, AReplacedQueueIsNotTrimmed)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setPending({changeOf(QStringLiteral("A:TA"))});
    sync.fake.enqueue(Answer::ok().held());
    // For X, which the same flush goes on to send. The failure keeps X in the queue, where the
    // test can see it.
    sync.fake.enqueue(Answer::status(500));

    auto flush = std::make_shared<testsupport::Outcome<Store::FlushResult>>();
    testsupport::drive(store.flush(), flush);
    // A restore replaces the queue while A is on its way.
    store.setPending({changeOf(QStringLiteral("X:TX"))});

    sync.fake.releaseAll();
    runUntil([&] { return flush->finished; });
    EXPECT_EQ(sync.sent(), (QStringList{QStringLiteral("PATCH ") + taskPath(QStringLiteral("TA")),
                                        QStringLiteral("PATCH ") + taskPath(QStringLiteral("TX"))}));
    EXPECT_EQ(namesOf(store.pending()), QStringList{QStringLiteral("X")});
    EXPECT_EQ(namesOf(sync.pendingOnDisk()), QStringList{QStringLiteral("X")});
    // A did get through, which sets the second value, but X is left, so the queue wasn't emptied.
    EXPECT_EQ(flush->value, (Store::FlushResult{false, true}));
    EXPECT_TRUE(store.waiting());
}

TEST(StoreQueue, AnEndOfSessionDuringASendLeavesTheChangeAlone)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setPending({changeOf(QStringLiteral("A:TA")), changeOf(QStringLiteral("B:TB"))});
    // One answer is enough, because B must not be sent.
    sync.fake.enqueue(Answer::ok().held());

    auto flush = std::make_shared<testsupport::Outcome<Store::FlushResult>>();
    testsupport::drive(store.flush(), flush);
    store.endSession(false);
    // A new session of the same store is running when the old answer comes back.
    store.setToken(QStringLiteral("tok2"));
    store.setDetached(false);

    sync.fake.releaseAll();
    runUntil([&] { return flush->finished; });
    // A was accepted, but by a session that is over, so the old flush reports nothing.
    EXPECT_EQ(flush->value, (Store::FlushResult{false, false}));
    // B belongs to the ended session and must not go out under the new token.
    EXPECT_EQ(sync.fake.requests().size(), 1);
    // A stays on disk with B, because the late answer may not touch a queue that no longer belongs
    // to its session.
    EXPECT_EQ(namesOf(sync.pendingOnDisk()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(store.pending().isEmpty());
    EXPECT_FALSE(store.waiting());
    // A flag left on would make each later flush return at once, and the new session could send
    // nothing.
    EXPECT_FALSE(store.flushing());
}

TEST(StoreQueue, FirstChangeFailingRemovesNothing)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setPending({changeOf(QStringLiteral("A:TA")), changeOf(QStringLiteral("B:TB"))});
    sync.fake.enqueue(Answer::status(500));

    // Nothing got through before the failure, so the second value is false here, unlike when a
    // later change fails.
    EXPECT_EQ(runTask(store.flush()), (Store::FlushResult{false, false}));
    EXPECT_EQ(namesOf(store.pending()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(store.waiting());
}

TEST(StoreQueue, AnEmptyQueueFlushesAsEmptied)
{
    SyncStore sync;
    // An empty queue counts as emptied, but the second value stays false because nothing was sent.
    EXPECT_EQ(runTask(sync.store->flush()), (Store::FlushResult{true, false}));
    EXPECT_TRUE(sync.fake.requests().isEmpty());
    EXPECT_FALSE(sync.store->waiting());
}

// The application's store keeps changes made before its account is known in the root folder.
TEST(StoreQueue, ChangesWaitForTheAccountFolder)
{
    StoreWorld world;
    world.signIn(QStringLiteral("tok"));
    const auto store = world.make();
    FakeTransport fake;
    store->setTransport(fake.transport());
    // The rest depends on this: while the store's folder is still the root, its account is not
    // known.
    ASSERT_EQ(store->disk(), store->root());

    // With no change queued there is nothing to hold back, so the missing account makes no
    // difference.
    EXPECT_EQ(runTask(store->flush()), (Store::FlushResult{true, false}));
    EXPECT_FALSE(store->waiting());

    store->setPending({changeOf(QStringLiteral("A:TA"))});
    // Now a change is queued, and the flush has to give up before any request. The waiting flag
    // goes on and the flushing flag must not stay on, so a later flush can still send the change.
    EXPECT_EQ(runTask(store->flush()), (Store::FlushResult{false, false}));
    EXPECT_TRUE(store->waiting());
    EXPECT_FALSE(store->flushing());
    EXPECT_TRUE(fake.requests().isEmpty());
}

}  // namespace

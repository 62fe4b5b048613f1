/*
 * Runs the store's refresh against a scripted transport and compares the requests sent, the
 * store's memory and the copy on disk. A refresh moves in fixed steps: fetch and claim the account
 * if it is unknown, send the queued changes, ask for the state, then reload the entered views. A
 * step that fails stops the ones after it. Answers bound to a method and path are used first;
 * other requests take the enqueued answers in order. Held answers stay open until they are
 * released, which lets the tests make an older answer arrive after a newer one.
 */
#include "SyncTestSupport.h"

#include <algorithm>

namespace {

using Answer = FakeTransport::Answer;

// Written the way sent() lists a request: method, space, path and query. The comparisons are
// exact, so a changed view name or limit in the store shows up here.
const QString getState = QStringLiteral("GET /state");
const QString inboxPage = QStringLiteral("GET /tasks?view=inbox&limit=5000");

// A zone that is not the device's.
QString otherZone()
{
    // Two candidates are enough to differ from whatever the machine uses: a device in
    // Pacific/Chatham gets Asia/Kathmandu, and a device anywhere else gets Pacific/Chatham.
    return SyncStore::deviceZone() == QLatin1String("Pacific/Chatham") ? QStringLiteral("Asia/Kathmandu")
                                                                      : QStringLiteral("Pacific/Chatham");
}

// A waiting change and a forced refresh are both reasons to send something, so an empty request
// list shows that the missing token is checked before either of them.
TEST(StoreRefresh, SignedOutSendsNothing)
{
    SyncStore sync;
    sync.store->setToken(std::nullopt);
    sync.store->setPending({changeOf(QStringLiteral("A:TA"))});

    runTask(sync.store->refresh(true));

    EXPECT_TRUE(sync.fake.requests().isEmpty());
}

// The entity tag is made from the revision and the day, in quotes: revision 42 on 2024-05-01 gives
// "42.2024-05-01". A 304 ends the refresh there, so the entered inbox is not reloaded and nothing
// is written to disk.
TEST(StoreRefresh, AnUnchangedServerCostsOne304)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setState(syncState(42));
    store.setActive({{QStringLiteral("inbox"), 1}});
    sync.fake.on(QStringLiteral("GET"), QStringLiteral("/state"), Answer::status(304));

    runTask(store.refresh(false));

    EXPECT_EQ(sync.sent(), QStringList{getState});
    EXPECT_EQ(sync.fake.requests().first().header("If-None-Match"), QByteArray("\"42.2024-05-01\""));
    EXPECT_EQ(store.state()->rev, 42);
    EXPECT_FALSE(sync.keptOnDisk());
}

// When each kind of refresh asks for the state without its entity tag and reloads the entered views.
struct StateCase {
    const char* name;
    bool force;
    bool queued;  // one change waits and is sent first
    // Without a value no state is set before the refresh, and cachedDay is then not used.
    std::optional<qint64> cachedRev;
    QString cachedDay;
    qint64 newRev;
    QString newDay;
    // Whether If-None-Match is expected on the state request. It is independent of reload: a
    // request with a tag can still bring a new state.
    bool entityTag;
    bool reload;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure instead of its raw bytes.
void PrintTo(const StateCase& row, std::ostream* out)
{
    *out << row.name;
}

class RefreshState : public ::testing::TestWithParam<StateCase> {};

TEST_P(RefreshState, AppliesTheStateAndReloadsWhenItIsNew)
{
    const StateCase& row = GetParam();
    SyncStore sync;
    Store& store = *sync.store;
    if (row.cachedRev)
        store.setState(syncState(*row.cachedRev, row.cachedDay));
    store.setActive({{QStringLiteral("inbox"), 1}});
    if (row.queued)
        store.setPending({changeOf(QStringLiteral("A:TA"))});
    // All three answers are bound for each row, used or not. A request the row does not expect
    // therefore still succeeds, and the comparison of the sent list is what catches it.
    sync.fake.on(QStringLiteral("PATCH"), taskPath(QStringLiteral("TA")), Answer::ok());
    sync.fake.on(QStringLiteral("GET"), QStringLiteral("/state"), Answer::ok(stateBody(syncState(row.newRev, row.newDay))));
    sync.fake.on(QStringLiteral("GET"), QStringLiteral("/tasks"), Answer::ok(pageBody({QStringLiteral("Fresh")})));

    runTask(store.refresh(row.force));

    QStringList expected;
    if (row.queued)
        expected.append(QStringLiteral("PATCH ") + taskPath(QStringLiteral("TA")));
    expected.append(getState);
    if (row.reload)
        expected.append(inboxPage);
    EXPECT_EQ(sync.sent(), expected);
    // In a queued row the change takes index 0 and moves the state request to index 1.
    const FakeTransport::Request stateRequest = sync.fake.requests()[row.queued ? 1 : 0];
    EXPECT_EQ(stateRequest.header("If-None-Match").has_value(), row.entityTag);
    ASSERT_TRUE(store.state());
    EXPECT_EQ(store.state()->rev, row.newRev);
    EXPECT_EQ(store.state()->today, row.newDay);
    ASSERT_TRUE(sync.keptOnDisk());
    EXPECT_EQ(sync.keptOnDisk()->state->rev, row.newRev);
    // The views start empty, so the title "Fresh" can only come from a reload. In the row
    // sameStateAgain the state is still saved to disk, but the inbox stays as it was.
    EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), row.reload ? QStringList{QStringLiteral("Fresh")} : QStringList{});
}

// Neighbouring days let a row change the day while the revision stays the same.
const QString may1 = QStringLiteral("2024-05-01");
const QString may2 = QStringLiteral("2024-05-02");

// The tag is sent only when a state is cached, the refresh is not forced and no change was sent
// first. Views reload when the revision or day differs, or when the request went without a tag. In
// newDay the revision stays 7 but the day moves from may1 to may2, so the views reload; in
// sameStateAgain both match and they do not.
INSTANTIATE_TEST_SUITE_P(
    Table, RefreshState,
    ::testing::Values(StateCase{"newRevision", false, false, 7, may1, 8, may1, true, true},
                      StateCase{"newDay", false, false, 7, may1, 7, may2, true, true},
                      StateCase{"noStateBefore", false, false, std::nullopt, may1, 7, may1, false, true},
                      // The server answered 200 to an entity tag it could have matched.
                      StateCase{"sameStateAgain", false, false, 7, may1, 7, may1, true, false},
                      StateCase{"retryForces", true, false, 7, may1, 7, may1, false, true},
                      StateCase{"afterSentChanges", false, true, 7, may1, 7, may1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first change fails, so the second is not tried and no state is asked for. A state fetched
// now would lack both changes, and applying it would overwrite what the user sees with older
// values. Both changes stay queued, in order, for a later refresh.
TEST(StoreRefresh, ChangesThatCannotBeSentKeepTheCache)
{
    for (const bool force : {false, true}) {
        // Adds the value of force to a failure message, as both rounds share the same
        // expectations.
        SCOPED_TRACE(force);
        SyncStore sync;
        Store& store = *sync.store;
        store.setState(syncState(7));
        store.setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("Mine")}}}));
        store.setActive({{QStringLiteral("inbox"), 1}});
        store.setPending({changeOf(QStringLiteral("A:TA")), changeOf(QStringLiteral("B:TB"))});
        sync.fake.enqueue(force ? Answer::status(502) : Answer::failure());

        runTask(store.refresh(force));

        EXPECT_EQ(sync.sent(), QStringList{QStringLiteral("PATCH ") + taskPath(QStringLiteral("TA"))});
        EXPECT_EQ(store.state()->rev, 7);
        EXPECT_EQ(titlesOf(store, QStringLiteral("inbox")), QStringList{QStringLiteral("Mine")});
        EXPECT_EQ(store.pending().size(), 2);
        EXPECT_TRUE(store.waiting());
    }
}

TEST(StoreRefresh, AFailedStateRequestKeepsTheCachedState)
{
    SyncStore sync;
    Store& store = *sync.store;
    store.setState(syncState(7));
    sync.fake.enqueue(Answer::status(500));

    runTask(store.refresh(true));

    EXPECT_EQ(store.state()->rev, 7);
    EXPECT_FALSE(store.message());
}

TEST(StoreRefresh, TheStateOfAnEndedSessionIsNotApplied)
{
    SyncStore sync;
    Store& store = *sync.store;
    sync.fake.enqueue(Answer::ok(stateBody(syncState(9))).held());

    auto refresh = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.refresh(false), refresh);
    // Ending the session and then setting a token and attaching again leaves a store that looks
    // signed in. A check for a token alone would accept the old answer; it has to be tied to the
    // session that asked for it.
    store.endSession(false);
    store.setToken(QStringLiteral("tok2"));
    store.setDetached(false);
    sync.fake.releaseAll();
    runUntil([&] { return refresh->finished; });

    EXPECT_FALSE(store.state());
    EXPECT_FALSE(sync.keptOnDisk());
}

// A ten-second refresh's state answered after the one that a flush brought was made before it.
TEST(StoreRefresh, AnOlderStateAnswerArrivingLastIsDropped)
{
    SyncStore sync;
    Store& store = *sync.store;
    // Revision 5 is newer than the 4 held when it was asked for, so comparing with the state at
    // request time would accept it. It must be compared with the state held on arrival, which is
    // 6.
    store.setState(syncState(4));
    sync.fake.enqueue(Answer::ok(stateBody(syncState(5))).held());
    // The change has its own rule and takes nothing from the enqueued answers. The older refresh
    // therefore gets the held revision 5 and the newer one revision 6.
    sync.fake.on(QStringLiteral("PATCH"), taskPath(QStringLiteral("T1")), Answer::ok());
    sync.fake.enqueue(Answer::ok(stateBody(syncState(6))));

    auto older = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.refresh(false), older);
    store.setPending({changeOf(QStringLiteral("C1:T1"))});
    runTask(store.refresh(false));
    ASSERT_EQ(store.state()->rev, 6);
    sync.fake.releaseAll();
    runUntil([&] { return older->finished; });

    EXPECT_EQ(store.state()->rev, 6);
    EXPECT_EQ(sync.keptOnDisk()->state->rev, 6);
}

// The state asked for after the time-zone update left before a list command's answer came.
TEST(StoreRefresh, TheStateAfterTheZoneUpdateDoesNotReplaceANewerOne)
{
    SyncStore sync;
    Store& store = *sync.store;
    State away = syncState(3);
    away.tz = otherZone();
    sync.fake.on(QStringLiteral("PATCH"), QStringLiteral("/me"), Answer::ok());
    sync.fake.on(QStringLiteral("POST"), QStringLiteral("/lists"), Answer::ok(stateBody(syncState(7))));
    sync.fake.enqueue(Answer::ok(stateBody(syncState(4))).held());

    auto applying = std::make_shared<testsupport::Outcome<void>>();
    testsupport::drive(store.applyState(away, false), applying);
    // The state request is only held once the zone update has been answered. Waiting for it puts
    // the new list, which brings revision 7, between that request and its answer with revision 4.
    runUntil([&] { return sync.fake.held().size() == 1; });
    ASSERT_TRUE(runTask(store.createList(QStringLiteral("Work"))));
    sync.fake.releaseAll();
    runUntil([&] { return applying->finished; });

    EXPECT_EQ(store.state()->rev, 7);
}

TEST(StoreRefresh, TheFirstStateSendsTheDeviceZoneOnce)
{
    SyncStore sync;
    Store& store = *sync.store;
    // Gives the account in memory the other zone as well, so the later check on it shows that the
    // successful update changed it.
    store.editMe([](std::optional<Me>& me) { me->tz = otherZone(); });
    State away = syncState(3);
    away.tz = otherZone();
    // Consumed in order by the first state request, the zone update and the state request that
    // follows it.
    sync.fake.enqueue(Answer::ok(stateBody(away)));
    sync.fake.enqueue(Answer::ok());
    sync.fake.enqueue(Answer::ok(stateBody(syncState(4))));

    runTask(store.refresh(false));

    EXPECT_EQ(sync.sent(), (QStringList{getState, QStringLiteral("PATCH /me"), getState}));
    EXPECT_EQ(sync.fake.requests()[1].body, QStringLiteral(R"({"tz":"%1"})").arg(SyncStore::deviceZone()).toUtf8());
    // Revision 3 is already cached here, yet the second request goes without a tag, so the server
    // has to answer with the state as it is after the update.
    EXPECT_FALSE(sync.fake.requests()[2].header("If-None-Match"));
    EXPECT_TRUE(store.tzSent());
    EXPECT_EQ(store.me()->tz, SyncStore::deviceZone());
    EXPECT_EQ(store.state()->rev, 4);
    // The state after the update reaches the disk with the next save.
    EXPECT_EQ(sync.keptOnDisk()->state->rev, 3);

    // The server reports the other zone again. Three requests plus one state request make four, so
    // the zone was not sent a second time.
    away.rev = 5;
    sync.fake.enqueue(Answer::ok(stateBody(away)));
    runTask(store.refresh(true));
    EXPECT_EQ(sync.fake.requests().size(), 4);
}

// One attempt is made whatever its result. The state that came before the failed update stays
// applied, no message is shown, and the second refresh adds a single state request, making three
// in all.
TEST(StoreRefresh, AFailedZoneUpdateIsNotTriedAgain)
{
    SyncStore sync;
    Store& store = *sync.store;
    State away = syncState(3);
    away.tz = otherZone();
    sync.fake.enqueue(Answer::ok(stateBody(away)));
    sync.fake.enqueue(Answer::status(500));

    runTask(store.refresh(false));
    EXPECT_EQ(sync.sent(), (QStringList{getState, QStringLiteral("PATCH /me")}));
    EXPECT_EQ(store.state()->rev, 3);
    EXPECT_FALSE(store.message());

    sync.fake.enqueue(Answer::ok(stateBody(away)));
    runTask(store.refresh(true));
    EXPECT_EQ(sync.sent().size(), 3);
}

// tzSent records that an update was sent, not that the zones were compared, so it stays false when
// they already agree.
TEST(StoreRefresh, AMatchingZoneIsNotSentAndStaysUnchecked)
{
    SyncStore sync;
    sync.fake.enqueue(Answer::ok(stateBody(syncState(3))));

    runTask(sync.store->refresh(false));

    EXPECT_EQ(sync.sent(), QStringList{getState});
    EXPECT_FALSE(sync.store->tzSent());
}

// The application's store, signed in before its account is known.
struct UnclaimedStore {
    // Declaration order matters: members are destroyed in reverse, so the store goes first, while
    // the transport it was given and the folders it works in still exist.
    StoreWorld world;
    FakeTransport fake;
    std::unique_ptr<Store> store;

    UnclaimedStore()
    {
        world.signIn(QStringLiteral("tok"));
        // The queue file has to be there before the store is made, because the store reads it
        // while starting.
        writeFiles(world.rootDir(), {{QStringLiteral("pending.json"), pendingJson({QStringLiteral("A:TA")})}});
        store = world.make();
        store->setTransport(fake.transport());
    }
};

// The queue was read from the root folder. The account must be claimed first, so that the store
// works in the folder of account 5 before the change is sent and removed from the queue.
TEST(StoreRefresh, TheAccountIsFetchedAndClaimedBeforeTheQueueGoes)
{
    UnclaimedStore unclaimed;
    Store& store = *unclaimed.store;
    ASSERT_EQ(store.pending().size(), 1);
    unclaimed.fake.enqueue(Answer::ok(meJson(5)));
    unclaimed.fake.enqueue(Answer::ok());
    unclaimed.fake.enqueue(Answer::ok(stateBody(syncState(2))));

    runTask(store.refresh(false));

    QStringList sent;
    for (const FakeTransport::Request& request : unclaimed.fake.requests())
        sent.append(request.method + u' ' + request.path());
    EXPECT_EQ(sent, (QStringList{QStringLiteral("GET /me"), QStringLiteral("PATCH ") + taskPath(QStringLiteral("TA")), getState}));
    EXPECT_EQ(store.disk(), unclaimed.world.account(5));
    ASSERT_TRUE(store.me());
    EXPECT_EQ(store.me()->accountId, 5);
    EXPECT_TRUE(unclaimed.world.account(5).has(QStringLiteral("me.json")));
    EXPECT_TRUE(store.pending().isEmpty());
}

// Without an account the refresh stops after its one request. The change stays queued and waiting
// is set, but a lost connection is not worth a message.
TEST(StoreRefresh, WithoutTheAccountTheQueueWaits)
{
    UnclaimedStore unclaimed;
    Store& store = *unclaimed.store;
    unclaimed.fake.enqueue(Answer::failure());

    runTask(store.refresh(false));

    EXPECT_EQ(unclaimed.fake.requests().size(), 1);
    EXPECT_TRUE(store.waiting());
    EXPECT_EQ(store.pending().size(), 1);
    EXPECT_FALSE(store.message());
}

TEST(StoreRefresh, AClaimThatFailsIsShownAtEveryRefresh)
{
    UnclaimedStore unclaimed;
    Store& store = *unclaimed.store;
    blockFolder(unclaimed.world.account(5).dir());
    unclaimed.fake.on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(5)));

    for (int round = 0; round < 2; ++round) {
        // Cleared in each round, so a message found afterwards was set by that round's refresh and
        // is not left from the one before.
        store.setMessage(std::nullopt);
        runTask(store.refresh(false));
        EXPECT_TRUE(store.message());
        EXPECT_FALSE(store.me());
        EXPECT_EQ(store.disk(), store.root());
    }
    // One account request per round: a failed claim is started afresh next time, and no state is
    // asked for in between.
    EXPECT_EQ(unclaimed.fake.requests().size(), 2);
}

// Changes made after a start whose merge failed are newer than the root's: they must not reach the
// server first, or the server would keep the older value.
TEST(StoreRefresh, AfterAFailedMergeAtStartTheOlderChangesStillGoFirst)
{
    StoreWorld world;
    world.signIn(QStringLiteral("tok"));
    // The session file ties the token to account 5, so this store knows its account at the start
    // and tries to merge the root's queue into that folder, which is blocked.
    world.writeSessionFile(QStringLiteral("tok"), "5");
    writeFiles(world.rootDir(), {{QStringLiteral("pending.json"), pendingJson({QStringLiteral("OLD:T1")})}});
    blockFolder(world.account(5).dir());
    std::unique_ptr<Store> store = world.make();
    ASSERT_TRUE(store->message());
    FakeTransport fake;
    store->setTransport(fake.transport());
    fake.on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(5)));
    fake.on(QStringLiteral("PATCH"), taskPath(QStringLiteral("T1")), Answer::ok());
    fake.on(QStringLiteral("GET"), QStringLiteral("/state"), Answer::ok(stateBody(syncState(2))));

    // The failed start has already set a message. It has to be cleared, or the wait below would
    // end before the refresh begun by enqueue had run.
    store->setMessage(std::nullopt);
    store->enqueue(uuidFor(QStringLiteral("T1")), QStringLiteral("PATCH"), QJsonObject{{QStringLiteral("title"), "new"}});
    // Its refresh cannot claim the account's folder yet, so nothing goes out.
    const auto patchSent = [&] {
        return std::any_of(fake.requests().cbegin(), fake.requests().cend(),
                           [](const FakeTransport::Request& request) { return request.method == QLatin1String("PATCH"); });
    };
    // Also stops when a change is sent, so a wrong order fails at the next line and does not wait
    // for a message that may not come.
    runUntil([&] { return store->message().has_value() || patchSent(); });
    EXPECT_FALSE(patchSent());

    // With the obstacle gone the claim succeeds, and the root's change comes before the one made
    // after the start. Both are for T1, so the order of the two bodies is what the test is about.
    QFile::remove(world.account(5).dir());
    runTask(store->refresh(false));

    QStringList bodies;
    for (const FakeTransport::Request& request : fake.requests()) {
        if (request.method == QLatin1String("PATCH"))
            bodies.append(QString::fromUtf8(request.body.value_or(QByteArray())));
    }
    EXPECT_EQ(bodies, (QStringList{QStringLiteral(R"({"done":true})"), QStringLiteral(R"({"title":"new"})")}));
    EXPECT_EQ(store->disk(), world.account(5));
    EXPECT_TRUE(store->pending().isEmpty());
}

}  // namespace

/*
 * Covers how a session of the store begins and ends: by token, by e-mail code or by Google
 * credential, and by signing out. The code and the credential are each traded for a token, which
 * then takes the same path as a direct sign-in: fetch the account, open its folder, write the
 * session file, store the token. The tests look for traces in the store's memory, the keychain,
 * the root folder and the account folders. A generation counter goes up by one when a session
 * starts and by one when it ends. Held answers let something else happen while a request is under
 * way.
 */
#include "support/FakeTransport.h"
#include "support/RunTask.h"
#include "support/StoreFixture.h"

#include "api/Errors.h"
#include "api/Json.h"
#include "api/RecordsJson.h"
#include "store/Disk.h"
#include "store/StoreJson.h"
#include "store/UserErrorText.h"

#include <QDir>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <ostream>

namespace {

using Answer = FakeTransport::Answer;
using Request = FakeTransport::Request;

// Compared with the store's message character by character, the curly apostrophe included.
const QString setAsideText = QStringLiteral("An older offline copy was set aside because its account couldn’t be verified.");

// Starts a task without waiting for it, so a test can act while a request is open. The task runs
// at once up to its first wait, which is why tests can look at the sent requests directly after
// this call. The outcome is shared because the task fills it in after this function has returned.
template <class T>
std::shared_ptr<testsupport::Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<testsupport::Outcome<T>>();
    testsupport::drive(std::move(task), outcome);
    return outcome;
}

// An exception pointer can only be examined by throwing it again. No error, or one of another
// type, gives false, so the test fails at its own expectation and not through a stray exception.
template <class E, class T>
bool failedWith(const testsupport::Outcome<T>& outcome)
{
    if (!outcome.error)
        return false;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// "Bearer " is seven characters long, so "Bearer a" gives "a". Without the header the result is an
// empty string.
QString bearerOf(const Request& request)
{
    return QString::fromUtf8(request.header("Authorization").value_or(QByteArray())).mid(7);
}

// GET "/me" answers account 7 for the token "a", account 8 for any other, each held for release.
void answerMeHeld(FakeTransport& transport)
{
    transport.on(QStringLiteral("GET"), QStringLiteral("/me"), [](const Request& request) {
        return Answer::ok(meJson(bearerOf(request) == QStringLiteral("a") ? 7 : 8)).held();
    });
}

// Both ids are new on each call, so two changes are never equal. A test that compares a change
// later has to keep the object it wrote.
Store::Pending aChange()
{
    return Store::Pending{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("PATCH"), QByteArray(R"({"done":true})")};
}

bool keychainEverHeld(const MemoryKeychain& keychain, const QString& account, const QByteArray& value)
{
    // Searches the log of writes and not the present items, so a token that was stored and then
    // removed again still counts.
    for (const auto& [name, bytes] : keychain.writes) {
        if (name == account && bytes == value)
            return true;
    }
    return false;
}

// What every failed or overtaken sign-in must leave behind: nothing at all.
void expectNoTraceOf(StoreFixture& fixture, const QString& token, qint64 accountId)
{
    EXPECT_FALSE(fixture.root().has(sessionFileName(fixture.store().server(), token)));
    EXPECT_FALSE(fixture.accountFolder(accountId).exists());
    // Looking at the present items would not be enough: a sign-in that stores the token too early
    // and then takes it back must fail here.
    EXPECT_FALSE(keychainEverHeld(fixture.keychain(), QStringLiteral("token"), token.toUtf8()));
    EXPECT_NE(fixture.store().token(), token);
}

// ---- Store::signIn ----

TEST(SignIn, StoresTheTokenLastOnceFolderCacheAndAccountAreInPlace)
{
    StoreFixture fixture;
    TaskItem task;
    task.id = QUuid::createUuid();
    task.title = QStringLiteral("Water the plants");
    const Store::Pending change = aChange();
    // The account folder is filled before the sign-in, as if an earlier session had left a cached
    // view and an unsent change there.
    fixture.accountFolder(7).write(Store::Kept{std::nullopt, Store::Views{{QStringLiteral("inbox"), {task}}}},
                                   QStringLiteral("kept.json"));
    fixture.accountFolder(7).write(QList<Store::Pending>{change}, QStringLiteral("pending.json"));
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(7)));
    Store& store = fixture.store();
    const qint64 generation = store.generation();

    // Without this flag the test would pass if the signal were never emitted, since all the checks
    // inside the handler would be skipped.
    bool checked = false;
    // The handler runs in the middle of the sign-in, at the moment the token becomes visible.
    // Whoever reacts to the token may read the views, queue or account at once, so folder, cache,
    // account and session file must all be in place by then. Checking after signIn returned could
    // not show that order.
    QObject::connect(&store, &Store::tokenChanged, [&] {
        checked = true;
        EXPECT_EQ(store.disk(), fixture.accountFolder(7));
        EXPECT_FALSE(store.detached());
        EXPECT_EQ(store.generation(), generation + 1);
        EXPECT_EQ(store.views().value(QStringLiteral("inbox")), QList<TaskItem>{task});
        // The names of the loaded views are restored along with the cached views.
        EXPECT_EQ(store.loaded(), QSet<QString>{QStringLiteral("inbox")});
        EXPECT_EQ(store.pending(), QList<Store::Pending>{change});
        EXPECT_TRUE(store.waiting());
        ASSERT_TRUE(store.me().has_value());
        EXPECT_EQ(store.me()->accountId, 7);
        EXPECT_EQ(fixture.accountFolder(7).read<Me>(QStringLiteral("me.json"))->accountId, 7);
        EXPECT_EQ(fixture.root().read<qint64>(sessionFileName(store.server(), QStringLiteral("a"))), 7);
    });

    runTask(store.signIn(QStringLiteral("a")));

    EXPECT_TRUE(checked);
    EXPECT_EQ(store.token(), QStringLiteral("a"));
    EXPECT_EQ(fixture.keychain().items.value(QStringLiteral("token")), QByteArray("a"));
    ASSERT_EQ(fixture.transport().requests().size(), 1);
    const Request& request = fixture.transport().requests().first();
    EXPECT_EQ(request.method, QStringLiteral("GET"));
    EXPECT_EQ(request.url.toString(), QStringLiteral("https://tasks.example/api/me"));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer a"));
    EXPECT_EQ(store.message(), std::nullopt);
}

// An empty token is still a token: the header is sent with nothing after the space, and the server
// decides. Requests made without a token, such as the one for an e-mail code, have no such header
// at all.
TEST(SignIn, SendsTheBearerHeaderEvenForAnEmptyToken)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::detail(401, QStringLiteral("no token")));

    runTaskFailing<APIError>(fixture.store().signIn(QString()));

    EXPECT_EQ(fixture.transport().requests().first().header("Authorization"), QByteArray("Bearer "));
}

// The token comes back from the keychain, and the session file in the root leads from it to
// account 7. The queue is then read from that account's folder.
TEST(SignIn, TheNextStartOpensTheAccountFolderOfTheSessionFile)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("a"), 7);
    fixture.store().setPending({aChange()});

    Store& next = fixture.restart();

    EXPECT_EQ(next.token(), QStringLiteral("a"));
    EXPECT_EQ(next.disk(), fixture.accountFolder(7));
    EXPECT_EQ(next.pending().size(), 1);
}

// Folders are named by account id, so an account without one has nowhere to keep its data. The
// error has status 0 because the request itself succeeded, and it comes before a folder, file or
// token is written.
TEST(SignIn, RefusesAnAccountWithoutIdAndChangesNothing)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(std::nullopt)));
    const qint64 generation = fixture.store().generation();

    const APIError error = runTaskFailing<APIError>(fixture.store().signIn(QStringLiteral("a")));

    EXPECT_EQ(error.status(), 0);
    EXPECT_EQ(error.detail(), QStringLiteral("Update the server before signing in"));
    EXPECT_EQ(fixture.store().token(), std::nullopt);
    EXPECT_TRUE(fixture.store().detached());
    EXPECT_EQ(fixture.store().generation(), generation);
    EXPECT_TRUE(fixture.folders().isEmpty());
    EXPECT_FALSE(fixture.keychain().items.contains(QStringLiteral("token")));
}

struct FailureCase {
    const char* name;
    Answer answer;
    // A test on the error, since the rows differ in type and the first one in status too.
    std::function<bool(const std::exception_ptr&)> expected;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

template <class E>
bool is(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

class SignInFailure : public ::testing::TestWithParam<FailureCase> {};

// The failures of the request go to the caller as they come; a 401 here ends no session.
TEST_P(SignInFailure, IsThrownAndLeavesEverythingAsItWas)
{
    // A queue is left in the root so that there is something a failed sign-in could wrongly move.
    // It must neither be set aside nor joined by a session file.
    StoreFixture fixture;
    fixture.root().write(QList<Store::Pending>{aChange()}, QStringLiteral("pending.json"));
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), GetParam().answer);
    const qint64 generation = fixture.store().generation();

    // The type of the error differs from row to row, so the task is started and its error kept,
    // where runTaskFailing would need one fixed type.
    auto signIn = start(fixture.store().signIn(QStringLiteral("a")));
    runUntil([&] { return signIn->finished; });

    EXPECT_TRUE(GetParam().expected(signIn->error));
    EXPECT_EQ(fixture.store().generation(), generation);
    EXPECT_EQ(fixture.store().message(), std::nullopt);
    EXPECT_EQ(fixture.folders(), QStringList{QStringLiteral("offline")});
    EXPECT_EQ(QDir(fixture.root().dir()).entryList(QDir::Files), QStringList{QStringLiteral("pending.json")});
    expectNoTraceOf(fixture, QStringLiteral("a"), 7);
}

INSTANTIATE_TEST_SUITE_P(Failures, SignInFailure, ::testing::Values(
    FailureCase{"Unauthorised", Answer::detail(401, QStringLiteral("invalid token")),
                [](const std::exception_ptr& e) {
                    // An error of another type falls through to the false below.
                    try { std::rethrow_exception(e); } catch (const APIError& error) { return error.status() == 401; } catch (...) {}
                    return false;
                }},
    FailureCase{"ServerError", Answer::detail(500, QStringLiteral("broken")), is<APIError>},
    FailureCase{"NoConnection", Answer::failure(), is<TransportError>},
    FailureCase{"Undecodable", Answer::ok("{\"account_id\": 7}"), is<json::DecodingError>}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// ---- data left in the root by a session whose account was never learnt ----

struct RootCase {
    const char* name;
    QStringList files;
    // Whether the root is expected to be moved to a folder of its own, with a message for the
    // user.
    bool setAside;
};

void PrintTo(const RootCase& c, std::ostream* out)
{
    *out << c.name;
}

class RootDataAtSignIn : public ::testing::TestWithParam<RootCase> {};

TEST_P(RootDataAtSignIn, IsSetAsideOnlyWhenItIsOfflineData)
{
    StoreFixture fixture;
    // A session file of another token is there in each row. On its own it is no offline data and
    // stays in place, but when the root is set aside it goes along with the other files.
    const QString otherSession = sessionFileName(fixture.store().server(), QStringLiteral("old"));
    fixture.root().write(qint64(3), otherSession);
    for (const QString& name : GetParam().files)
        fixture.root().writeBytes("[]", name);

    fixture.signIn(QStringLiteral("a"), 7);

    const QString session = sessionFileName(fixture.store().server(), QStringLiteral("a"));
    // After taking out the root and the folder of account 7, whatever is left can only be a copy
    // that was set aside.
    QStringList folders = fixture.folders();
    folders.removeAll(QStringLiteral("offline"));
    folders.removeAll(QDir(fixture.accountFolder(7).dir()).dirName());
    if (GetParam().setAside) {
        EXPECT_EQ(fixture.store().message(), setAsideText);
        ASSERT_EQ(folders.size(), 1);
        const Disk aside(fixture.folder() + u'/' + folders.first());
        EXPECT_TRUE(aside.has(otherSession));
        for (const QString& name : GetParam().files)
            EXPECT_TRUE(aside.has(name)) << name.toStdString();
        // The root is made again for the new session file alone.
        EXPECT_EQ(QDir(fixture.root().dir()).entryList(QDir::Files), QStringList{session});
    } else {
        EXPECT_EQ(fixture.store().message(), std::nullopt);
        EXPECT_TRUE(folders.isEmpty());
        EXPECT_TRUE(fixture.root().has(otherSession));
        EXPECT_TRUE(fixture.root().has(session));
    }
    EXPECT_EQ(fixture.store().disk(), fixture.accountFolder(7));
}

INSTANTIATE_TEST_SUITE_P(Roots, RootDataAtSignIn, ::testing::Values(
    RootCase{"OnlySessionFiles", {}, false},
    RootCase{"Queue", {QStringLiteral("pending.json")}, true},
    RootCase{"Account", {QStringLiteral("me.json")}, true},
    RootCase{"Cache", {QStringLiteral("kept.json")}, true},
    RootCase{"OnlyADraft", {QStringLiteral("draft-0E6B9B3C-6B0B-4C7E-9C55-8F3A2F1D9E10.json")}, true}),
    [](const ::testing::TestParamInfo<RootCase>& info) { return info.param.name; });

// Each round leaves a new queue in the root, signs in and signs out. The second copy must not
// replace or join the first, so each needs a name of its own. Nothing is unsent when the sessions
// end, so the folder of account 7 is deleted and only the two copies remain.
TEST(SignIn, SetsTwoOfflineCopiesAsideIntoTwoFolders)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/logout"), Answer::ok());
    for (int round = 0; round < 2; ++round) {
        fixture.root().write(QList<Store::Pending>{aChange()}, QStringLiteral("pending.json"));
        fixture.signIn(QStringLiteral("a"), 7);
        runTask(fixture.store().signOut());
    }

    QStringList asides = fixture.folders();
    asides.removeAll(QStringLiteral("offline"));
    ASSERT_EQ(asides.size(), 2);
    for (const QString& name : asides) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("offline-")));
        // Eight characters for "offline-" and 64 for the rest of the name.
        EXPECT_EQ(name.size(), 8 + 64);
        EXPECT_TRUE(Disk(fixture.folder() + u'/' + name).has(QStringLiteral("pending.json")));
    }
}

// The queue belongs to an account and not to the device. If account 8 took over the change, it
// would be sent with the wrong token; it stays in the folder of account 7 until that account signs
// in again.
TEST(SignIn, AnotherAccountLeavesTheUnsentChangesOfTheFirstAlone)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/logout"), Answer::ok());
    fixture.signIn(QStringLiteral("a"), 7);
    fixture.store().setPending({aChange()});
    runTask(fixture.store().signOut());

    fixture.signIn(QStringLiteral("b"), 8);

    EXPECT_TRUE(fixture.store().pending().isEmpty());
    EXPECT_EQ(fixture.store().disk(), fixture.accountFolder(8));
    EXPECT_TRUE(fixture.accountFolder(7).has(QStringLiteral("pending.json")));
    EXPECT_EQ(fixture.store().message(), std::nullopt);
}

// ---- races of sign-in ----

struct OrderCase {
    const char* name;
    bool laterAnsweredFirst;
};

void PrintTo(const OrderCase& c, std::ostream* out)
{
    *out << c.name;
}

class OverlappingSignIns : public ::testing::TestWithParam<OrderCase> {};

// The first to be answered signs in; the other fails with a cancellation and leaves no trace.
TEST_P(OverlappingSignIns, TheFirstAnsweredWinsAndTheOtherLeavesNoTrace)
{
    StoreFixture fixture;
    answerMeHeld(fixture.transport());
    auto first = start(fixture.store().signIn(QStringLiteral("a")));
    auto second = start(fixture.store().signIn(QStringLiteral("b")));
    // Both requests must be open before either is answered, or the sign-ins would not overlap.
    ASSERT_EQ(fixture.transport().held().size(), 2);

    const bool secondWins = GetParam().laterAnsweredFirst;
    // The number is the position in the order of asking. It stays valid after another answer was
    // released, so the second call can simply name the other one.
    fixture.transport().release(secondWins ? 1 : 0);
    runUntil([&] { return (secondWins ? second : first)->finished; });
    fixture.transport().release(secondWins ? 0 : 1);
    runUntil([&] { return first->finished && second->finished; });

    const auto& winner = secondWins ? *second : *first;
    const auto& loser = secondWins ? *first : *second;
    const QString winnerToken = secondWins ? QStringLiteral("b") : QStringLiteral("a");
    const QString loserToken = secondWins ? QStringLiteral("a") : QStringLiteral("b");
    const qint64 winnerAccount = secondWins ? 8 : 7;
    EXPECT_FALSE(winner.error);
    EXPECT_TRUE(failedWith<CancellationError>(loser));
    EXPECT_EQ(fixture.store().token(), winnerToken);
    EXPECT_EQ(fixture.keychain().items.value(QStringLiteral("token")), winnerToken.toUtf8());
    EXPECT_EQ(fixture.store().me()->accountId, winnerAccount);
    EXPECT_EQ(fixture.store().disk(), fixture.accountFolder(winnerAccount));
    // Only the winner counts as a session start; the cancelled sign-in must not raise the
    // generation.
    EXPECT_EQ(fixture.store().generation(), 1);
    // The two accounts are 7 and 8, which add up to 15, so this is the loser's: 15 - 8 = 7 when
    // the second wins.
    expectNoTraceOf(fixture, loserToken, 15 - winnerAccount);
}

INSTANTIATE_TEST_SUITE_P(Orders, OverlappingSignIns, ::testing::Values(
    OrderCase{"LaterAnsweredFirst", true}, OrderCase{"InOrder", false}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

struct InterruptionCase {
    const char* name;
    std::function<void(StoreFixture&)> interrupt;
};

void PrintTo(const InterruptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class InterruptedSignIn : public ::testing::TestWithParam<InterruptionCase> {};

TEST_P(InterruptedSignIn, FailsWithACancellationAndChangesNothing)
{
    StoreFixture fixture;
    answerMeHeld(fixture.transport());
    auto signIn = start(fixture.store().signIn(QStringLiteral("a")));

    GetParam().interrupt(fixture);
    // Read after the interruption, because ending a session raises the generation itself. From
    // here on the late answer must not change it.
    const qint64 generation = fixture.store().generation();
    fixture.transport().releaseAll();
    runUntil([&] { return signIn->finished; });

    EXPECT_TRUE(failedWith<CancellationError>(*signIn));
    EXPECT_EQ(fixture.store().generation(), generation);
    EXPECT_EQ(fixture.store().token(), std::nullopt);
    EXPECT_TRUE(fixture.store().detached());
    EXPECT_FALSE(fixture.store().me().has_value());
    // Creating the root is already a trace, even without a file in it.
    EXPECT_FALSE(fixture.root().exists());
    expectNoTraceOf(fixture, QStringLiteral("a"), 7);
}

INSTANTIATE_TEST_SUITE_P(Interruptions, InterruptedSignIn, ::testing::Values(
    InterruptionCase{"SessionEnded", [](StoreFixture& fixture) { fixture.store().endSession(false); }},
    InterruptionCase{"ServerChanged",
                     [](StoreFixture& fixture) { fixture.store().setServer(QStringLiteral("https://other.example")); }}),
    [](const ::testing::TestParamInfo<InterruptionCase>& info) { return info.param.name; });

// ---- Store::endSession ----

struct EndCase {
    const char* name;
    // Passed to endSession: true gives up unsent work, so the folder is deleted whatever it holds.
    bool discard;
    bool unsent;
    bool draft;
    bool folderKept;
    // Written into the account folder before the sign-in restores it.
    QMap<QString, QByteArray> found = {};
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class EndSession : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndSession, KeepsTheFolderOnlyForWhatIsUnsent)
{
    const EndCase& c = GetParam();
    StoreFixture fixture;
    // Must come before the sign-in, which reads these files when it opens the account folder.
    for (auto file = c.found.cbegin(); file != c.found.cend(); ++file)
        fixture.accountFolder(7).writeBytes(file.value(), file.key());
    fixture.signIn(QStringLiteral("a"), 7);
    Store& store = fixture.store();
    if (c.unsent)
        store.setPending({aChange()});
    // The draft is written straight to the folder and is not in the store's queue, so only a look
    // at the files can find it.
    if (c.draft)
        store.disk().write(QStringLiteral("a long note"), QStringLiteral("draft-0E6B9B3C-6B0B-4C7E-9C55-8F3A2F1D9E10.json"));
    // Makes sure that kept.json exists, so a kept folder can be checked for being whole.
    store.saveKept();
    const QString session = sessionFileName(store.server(), QStringLiteral("a"));
    ASSERT_TRUE(fixture.root().has(session));
    const qint64 generation = store.generation();

    store.endSession(c.discard);

    EXPECT_EQ(fixture.accountFolder(7).exists(), c.folderKept);
    if (c.folderKept) {
        EXPECT_TRUE(fixture.accountFolder(7).has(QStringLiteral("me.json")));
        EXPECT_TRUE(fixture.accountFolder(7).has(QStringLiteral("kept.json")));
        // Also covers the queue that did not read: it was found as pending.json, unsent is false,
        // and so no file may have that name any more although the folder is kept because of it.
        EXPECT_EQ(fixture.accountFolder(7).has(QStringLiteral("pending.json")), c.unsent);
    }
    EXPECT_FALSE(fixture.root().has(session));
    EXPECT_EQ(store.generation(), generation + 1);
    EXPECT_TRUE(store.detached());
    EXPECT_EQ(store.token(), std::nullopt);
    EXPECT_FALSE(fixture.keychain().items.contains(QStringLiteral("token")));
    EXPECT_TRUE(store.pending().isEmpty());
    EXPECT_FALSE(store.waiting());
}

// Without discard, one of three things keeps the folder: an unsent change, a draft, or an
// unreadable copy of either, known by its name. The broken contents such as "[{" are JSON cut
// short. With discard the folder goes in each of the rows, even when a change and a draft are both
// there.
INSTANTIATE_TEST_SUITE_P(Cases, EndSession, ::testing::Values(
    EndCase{"NothingUnsent", false, false, false, false},
    EndCase{"UnsentChanges", false, true, false, true},
    EndCase{"OnlyADraft", false, false, true, true},
    EndCase{"DiscardWithUnsentChangesAndDraft", true, true, true, false},
    EndCase{"DiscardWithNothing", true, false, false, false},
    // A queue that did not read restores as empty, but its changes were never sent.
    EndCase{"AQueueThatDidNotRead", false, false, false, true, {{QStringLiteral("pending.json"), "[{"}}},
    EndCase{"AQueueSetAsideEarlier", false, false, false, true,
            {{QStringLiteral("unreadable-pending-20240501T120000Z.json"), "[{"}}},
    EndCase{"ADraftSetAsideEarlier", false, false, false, true,
            {{QStringLiteral("unreadable-draft-0E6B9B3C-6B0B-4C7E-9C55-8F3A2F1D9E10-20240501T120000Z.json"), "{"}}},
    EndCase{"DiscardWithAQueueThatDidNotRead", true, false, false, false, {{QStringLiteral("pending.json"), "[{"}}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST(EndSession, EmptiesTheSessionsMemoryAndKeepsServerMessageAndActive)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("a"), 7);
    Store& store = fixture.store();
    // Each value is set to something other than its default, so the checks below can tell a
    // cleared value from one that was never touched. A new field that belongs to a session should
    // be added in both places.
    TaskItem task;
    task.id = QUuid::createUuid();
    State state;
    state.rev = 4;
    store.setState(state);
    store.setViews({{QStringLiteral("inbox"), {task}}});
    store.setLoaded({QStringLiteral("inbox")});
    store.setNextOffsets({{QStringLiteral("inbox"), 50}});
    store.setRevisions({{QStringLiteral("inbox"), 4}});
    store.setLoadingMore({QStringLiteral("done")});
    store.setSearchQuery(QStringLiteral("milk"));
    store.setSearchFailed(true);
    store.setTicking({task.id});
    store.setTzSent(true);
    store.setWaiting(true);
    store.showToast(QStringLiteral("Done"));
    store.setActive({{QStringLiteral("inbox"), 1}});
    store.setMessage(QStringLiteral("Shown before."));

    store.endSession(false);

    EXPECT_FALSE(store.me().has_value());
    EXPECT_FALSE(store.state().has_value());
    EXPECT_TRUE(store.views().isEmpty());
    EXPECT_TRUE(store.loaded().isEmpty());
    EXPECT_TRUE(store.nextOffsets().isEmpty());
    EXPECT_TRUE(store.revisions().isEmpty());
    EXPECT_TRUE(store.loadingMore().isEmpty());
    EXPECT_EQ(store.searchQuery(), QString());
    EXPECT_FALSE(store.searchFailed());
    EXPECT_TRUE(store.ticking().isEmpty());
    EXPECT_FALSE(store.tzSent());
    EXPECT_FALSE(store.waiting());
    EXPECT_FALSE(store.toast().has_value());
    // What does not belong to the session survives: the server address, a message the user may not
    // have read yet and the views that are open. The disk also still points to the account folder
    // and does not go back to the root.
    EXPECT_EQ(store.server(), QStringLiteral("https://tasks.example"));
    EXPECT_EQ(store.message(), QStringLiteral("Shown before."));
    EXPECT_EQ(store.active(), (QMap<QString, qint64>{{QStringLiteral("inbox"), 1}}));
    EXPECT_EQ(store.disk(), fixture.accountFolder(7));
}

// The first call has already emptied the queue in memory, so judged by memory alone there is
// nothing unsent and the folder could go. A store without a session must leave the files alone.
// The generation still goes up, which also cancels a sign-in under way.
TEST(EndSession, WhenAlreadySignedOutLeavesTheFolderAlone)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("a"), 7);
    fixture.store().setPending({aChange()});
    fixture.store().endSession(false);
    const qint64 generation = fixture.store().generation();

    fixture.store().endSession(false);

    EXPECT_EQ(fixture.store().generation(), generation + 1);
    EXPECT_TRUE(fixture.accountFolder(7).has(QStringLiteral("pending.json")));
}

TEST(EndSession, BeforeTheAccountIsKnownDeletesTheRootWithItsSessionFiles)
{
    StoreFixture fixture;
    fixture.keychain().items.insert(QStringLiteral("token"), "a");
    Store& store = fixture.restart();  // a token without a session file: the store works in the root
    ASSERT_EQ(store.disk(), fixture.root());
    ASSERT_FALSE(store.detached());
    // Another token's session file does not save the root. As long as the account is unknown the
    // root is the session's own folder, and it is deleted as a whole.
    fixture.root().write(qint64(3), sessionFileName(store.server(), QStringLiteral("other")));

    store.endSession(false);

    EXPECT_FALSE(fixture.root().exists());
}

// ---- Store::signOut ----

TEST(SignOut, EndsTheSessionFirstThenSendsTheLogoutWithTheOldToken)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("a"), 7);
    // Two levels are needed: the outer one tells whether the logout was sent at all, the inner one
    // what token the store had at that moment.
    std::optional<std::optional<QString>> tokenAtLogout;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/logout"), [&](const Request&) {
        tokenAtLogout = fixture.store().token();
        return Answer::ok().held();
    });

    auto signOut = start(fixture.store().signOut());

    // The sign-in screen can show before the server has answered.
    EXPECT_EQ(fixture.store().token(), std::nullopt);
    // The answer is still held, so the sign-out is unfinished although the session is already over
    // in memory.
    EXPECT_FALSE(signOut->finished);
    ASSERT_TRUE(tokenAtLogout.has_value());
    EXPECT_FALSE(tokenAtLogout->has_value());
    const Request& logout = fixture.transport().requests().last();
    // The token has to be copied before the session ends, because the store no longer has it when
    // the request is built.
    EXPECT_EQ(logout.header("Authorization"), QByteArray("Bearer a"));
    EXPECT_FALSE(logout.body.has_value());
    fixture.transport().releaseAll();
    runUntil([&] { return signOut->finished; });
    EXPECT_FALSE(signOut->error);
}

// The session is over before the logout is sent, so a failure changes nothing for the user. The
// 401 is the special case: handled as the end of a session it would raise the generation to 3,
// while one sign-in and one sign-out make 2.
TEST(SignOut, IgnoresAFailedLogout)
{
    for (const Answer& answer : {Answer::failure(), Answer::detail(500, QStringLiteral("broken")),
                                 Answer::detail(401, QStringLiteral("unknown token"))}) {
        StoreFixture fixture;
        fixture.signIn(QStringLiteral("a"), 7);
        fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/logout"), answer);

        runTask(fixture.store().signOut());

        EXPECT_EQ(fixture.store().token(), std::nullopt);
        EXPECT_EQ(fixture.store().message(), std::nullopt);
        EXPECT_EQ(fixture.store().generation(), 2);
    }
}

// ---- e-mail sign-in ----

TEST(StartEmail, PostsTheAddressWithoutAToken)
{
    // The content of the answer is not used, so answers without a body count as success too, 304
    // among them.
    for (const Answer& answer : {Answer::ok("{\"ok\":true}"), Answer::status(204), Answer::status(304)}) {
        StoreFixture fixture;
        fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/email/start"), answer);

        runTask(fixture.store().startEmail(QStringLiteral("ann@example.com")));

        const Request& request = fixture.transport().requests().last();
        EXPECT_EQ(request.json().toObject(), (QJsonObject{{QStringLiteral("email"), QStringLiteral("ann@example.com")}}));
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        EXPECT_FALSE(request.header("Authorization").has_value());
    }
}

// The caller gets the error and can show it next to its own input field; setting the message as
// well would tell the user twice.
TEST(StartEmail, ThrowsAFailureWithoutShowingIt)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/email/start"),
                           Answer::detail(429, QStringLiteral("too many codes")));

    const APIError error = runTaskFailing<APIError>(fixture.store().startEmail(QStringLiteral("ann@example.com")));

    EXPECT_EQ(error.status(), 429);
    EXPECT_EQ(fixture.store().message(), std::nullopt);
}

TEST(VerifyEmail, TradesTheCodeForATokenAndSignsIn)
{
    StoreFixture fixture;
    // The extra field in the answer is ignored; only the token is read.
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/email/verify"), Answer::ok("{\"token\":\"a\",\"x\":1}"));
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(7)));

    runTask(fixture.store().verifyEmail(QStringLiteral("ann@example.com"), QStringLiteral("123456")));

    EXPECT_EQ(fixture.transport().requests().first().json().toObject(),
              (QJsonObject{{QStringLiteral("email"), QStringLiteral("ann@example.com")},
                           {QStringLiteral("code"), QStringLiteral("123456")}, {QStringLiteral("native"), true}}));
    EXPECT_EQ(fixture.transport().requests().last().header("Authorization"), QByteArray("Bearer a"));
    EXPECT_EQ(fixture.store().token(), QStringLiteral("a"));
}

TEST(VerifyEmail, ThrowsARefusedCodeWithoutShowingIt)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/email/verify"),
                           Answer::detail(400, QStringLiteral("wrong code")));

    const APIError error = runTaskFailing<APIError>(
        fixture.store().verifyEmail(QStringLiteral("ann@example.com"), QStringLiteral("000000")));

    EXPECT_EQ(error.detail(), QStringLiteral("wrong code"));
    EXPECT_EQ(fixture.store().message(), std::nullopt);
    EXPECT_EQ(fixture.store().token(), std::nullopt);
}

// A token that is a number is not converted to text. The single request shows that the sign-in
// stops before asking for the account.
TEST(VerifyEmail, ThrowsAnAnswerWithoutToken)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/email/verify"), Answer::ok("{\"token\":5}"));

    runTaskFailing<json::DecodingError>(fixture.store().verifyEmail(QStringLiteral("ann@example.com"), QStringLiteral("1")));

    EXPECT_EQ(fixture.transport().requests().size(), 1);
}

// The code's token comes back after another sign-in has started a session (or the server address
// changed): it belongs to a moment that is over and must not replace what came since.
TEST(VerifyEmail, ALateTokenDoesNotReplaceANewerSession)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/email/verify"), Answer::ok("{\"token\":\"a\"}").held());
    auto verify = start(fixture.store().verifyEmail(QStringLiteral("ann@example.com"), QStringLiteral("123456")));

    fixture.signIn(QStringLiteral("b"), 8);
    // Bound again after the other sign-in, so that the late token would get a valid account if the
    // store used it. The cancellation then comes from the store's own check and not from a failed
    // request.
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(7)));
    fixture.transport().releaseAll();
    runUntil([&] { return verify->finished; });

    EXPECT_TRUE(failedWith<CancellationError>(*verify));
    EXPECT_EQ(fixture.store().token(), QStringLiteral("b"));
    EXPECT_EQ(fixture.store().me()->accountId, 8);
    expectNoTraceOf(fixture, QStringLiteral("a"), 7);
}

TEST(VerifyEmail, ATokenOfTheServerAddressLeftBehindIsDropped)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/email/verify"), Answer::ok("{\"token\":\"a\"}").held());
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(7)));
    auto verify = start(fixture.store().verifyEmail(QStringLiteral("ann@example.com"), QStringLiteral("123456")));

    // No session starts or ends here. The token was issued by the old address and would otherwise
    // be sent to the new one.
    fixture.store().setServer(QStringLiteral("https://other.example"));
    fixture.transport().releaseAll();
    runUntil([&] { return verify->finished; });

    EXPECT_TRUE(failedWith<CancellationError>(*verify));
    EXPECT_EQ(fixture.store().token(), std::nullopt);
    EXPECT_FALSE(fixture.root().exists());
}

// ---- Google sign-in ----

TEST(SignInWithGoogle, PostsTheCredentialAndSignsIn)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/google"), Answer::ok("{\"token\":\"a\"}"));
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(7)));

    runTask(fixture.store().signInWithGoogle(QStringLiteral("id-token")));

    EXPECT_EQ(fixture.transport().requests().first().json().toObject(),
              (QJsonObject{{QStringLiteral("credential"), QStringLiteral("id-token")}, {QStringLiteral("native"), true}}));
    // There is no token yet when the credential is posted, so the header must be absent and not
    // merely empty.
    EXPECT_FALSE(fixture.transport().requests().first().header("Authorization").has_value());
    EXPECT_EQ(fixture.store().token(), QStringLiteral("a"));
    EXPECT_EQ(fixture.store().message(), std::nullopt);
}

struct GoogleCase {
    const char* name;
    Answer credentialAnswer;
    // The expected message; no value means that nothing is shown.
    std::optional<QString> message;
};

void PrintTo(const GoogleCase& c, std::ostream* out)
{
    *out << c.name;
}

class SignInWithGoogleFailure : public ::testing::TestWithParam<GoogleCase> {};

// Unlike the e-mail sign-in, this one does not throw: runTask completes in each row, and the
// message is the only way to learn of a failure.
TEST_P(SignInWithGoogleFailure, IsReportedThroughTheMessageOnly)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/google"), GetParam().credentialAnswer);
    // Reached only in the row whose credential is accepted; there the missing id makes the sign-in
    // itself fail.
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(std::nullopt)));

    runTask(fixture.store().signInWithGoogle(QStringLiteral("id-token")));

    EXPECT_EQ(fixture.store().message(), GetParam().message);
    EXPECT_EQ(fixture.store().token(), std::nullopt);
}

// The server's text is shown as a sentence: "invalid credential" becomes "Invalid credential."
// with a capital and a full stop. A cancellation and a 401 show nothing.
INSTANTIATE_TEST_SUITE_P(Failures, SignInWithGoogleFailure, ::testing::Values(
    GoogleCase{"Refused", Answer::detail(400, QStringLiteral("invalid credential")), QStringLiteral("Invalid credential.")},
    GoogleCase{"Cancelled", Answer::cancelled(), std::nullopt},
    GoogleCase{"Unauthorised", Answer::detail(401, QStringLiteral("unknown client")), std::nullopt},
    // The sign-in's own errors show as their description, an APIError's status included when it has one.
    GoogleCase{"AccountWithoutId", Answer::ok("{\"token\":\"a\"}"), QStringLiteral("Update the server before signing in")}),
    [](const ::testing::TestParamInfo<GoogleCase>& info) { return info.param.name; });

TEST(SignInWithGoogle, UnauthorisedEndsTheAlreadyEndedSessionAndKeepsItsUnsentChanges)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/logout"), Answer::ok());
    fixture.signIn(QStringLiteral("a"), 7);
    fixture.store().setPending({aChange()});
    runTask(fixture.store().signOut());
    // Points the store at the folder that is at stake. The queue in memory is empty after the
    // sign-out, so an end of session that judged by memory would delete the saved change here.
    fixture.store().setDisk(fixture.accountFolder(7));
    const qint64 generation = fixture.store().generation();
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/google"), Answer::detail(401, QStringLiteral("no")));

    runTask(fixture.store().signInWithGoogle(QStringLiteral("id-token")));

    // The 401 ends a session even though none is open, which is seen only in the generation.
    EXPECT_EQ(fixture.store().generation(), generation + 1);
    EXPECT_TRUE(fixture.accountFolder(7).has(QStringLiteral("pending.json")));
    EXPECT_EQ(fixture.store().message(), std::nullopt);
}

TEST(SignInWithGoogle, ALateTokenAfterAnotherSignInIsDropped)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/google"), Answer::ok("{\"token\":\"a\"}").held());
    auto google = start(fixture.store().signInWithGoogle(QStringLiteral("id-token")));

    fixture.signIn(QStringLiteral("b"), 8);
    // A valid account for the late token, so only the store's own check can keep it from replacing
    // the session of "b".
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(7)));
    fixture.transport().releaseAll();
    runUntil([&] { return google->finished; });

    EXPECT_EQ(fixture.store().token(), QStringLiteral("b"));
    // The user is already signed in by other means, and the dropped token is not reported.
    EXPECT_EQ(fixture.store().message(), std::nullopt);
    expectNoTraceOf(fixture, QStringLiteral("a"), 7);
}

TEST(SignInWithGoogle, ATokenOfTheServerAddressLeftBehindIsNotUsed)
{
    StoreFixture fixture;
    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/google"), Answer::ok("{\"token\":\"a\"}").held());
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(7)));
    auto google = start(fixture.store().signInWithGoogle(QStringLiteral("id-token")));

    fixture.store().setServer(QStringLiteral("https://other.example"));
    fixture.transport().releaseAll();
    runUntil([&] { return google->finished; });

    EXPECT_EQ(fixture.store().token(), std::nullopt);
    EXPECT_FALSE(fixture.root().exists());
    // Every failure of the sign-in itself is told, this one too.
    EXPECT_EQ(fixture.store().message(), errorDescription(std::make_exception_ptr(CancellationError())));
}

}  // namespace

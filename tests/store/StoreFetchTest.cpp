/*
 * Checks how the store turns answers and errors into values, messages and session changes, with a
 * scripted FakeTransport in place of the network. The first tests cover the text made from an
 * exception. The rest sign a StoreFixture in, script an answer for a method and path, run fetchMe
 * or deleteAccount, and read back the token, message, queue and folder. Held answers let a test
 * change the session while a request is in flight, then release the answer and see that it is
 * dropped.
 */
#include "support/FakeTransport.h"
#include "support/RunTask.h"
#include "support/StoreFixture.h"

#include "api/Errors.h"
#include "api/Json.h"
#include "api/RecordsJson.h"
#include "store/Disk.h"
#include "store/UserErrorText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

namespace {

using Answer = FakeTransport::Answer;

// Packs an error into the exception_ptr that the text functions take, without throwing it. E is
// taken by value, so anything copyable works, including a plain int.
template <class E>
std::exception_ptr errorOf(E error)
{
    return std::make_exception_ptr(std::move(error));
}

// ---- userErrorText ----

struct DetailCase {
    // The text carried by the APIError; the member after it is the exact sentence the user should
    // see.
    QString detail;
    QString shown;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name the case in a
// failure, instead of dumping its bytes.
void PrintTo(const DetailCase& c, std::ostream* out)
{
    *out << c.detail.toStdString();
}

class UserErrorTextOfDetail : public ::testing::TestWithParam<DetailCase> {};

TEST_P(UserErrorTextOfDetail, UpperCasesTheFirstCharacterAndEndsWithOneFullStop)
{
    EXPECT_EQ(userErrorText(errorOf(APIError(400, GetParam().detail))), GetParam().shown);
}

// An empty detail has no first character to raise and still gets its full stop, giving ".". A
// detail that already ends in one gains no second, so "." stays as it is.
INSTANTIATE_TEST_SUITE_P(Details, UserErrorTextOfDetail, ::testing::Values(
    DetailCase{QStringLiteral("bad request"), QStringLiteral("Bad request.")},
    DetailCase{QStringLiteral("Already a sentence."), QStringLiteral("Already a sentence.")},
    DetailCase{QStringLiteral("list not found."), QStringLiteral("List not found.")},
    DetailCase{QString(), QStringLiteral(".")},
    DetailCase{QStringLiteral("."), QStringLiteral(".")},
    // Full upper-casing: one character may become several.
    DetailCase{QStringLiteral("ßig"), QStringLiteral("SSig.")},
    // The first user-perceived character is a letter with its combining accent.
    DetailCase{QStringLiteral("e\u0301tat"), QStringLiteral("E\u0301tat.")},
    // Beyond the basic plane: an emoji stays whole.
    DetailCase{QStringLiteral("\U0001F600 ok"), QStringLiteral("\U0001F600 ok.")}));

// The user sees only the sentence, whether the status is 0 or a real HTTP code; errorDescription,
// tested further down, is the variant that shows the code.
TEST(UserErrorText, LeavesTheStatusOut)
{
    EXPECT_EQ(userErrorText(errorOf(APIError(0, QStringLiteral("Invalid server address")))),
              QStringLiteral("Invalid server address."));
    EXPECT_EQ(userErrorText(errorOf(APIError(503, QStringLiteral("down for maintenance")))),
              QStringLiteral("Down for maintenance."));
}

// Sentence shaping applies to API errors alone. The runtime_error text "something broke" keeps its
// small letter and gets no full stop.
TEST(UserErrorText, ShowsEveryOtherErrorAsItsOwnDescription)
{
    const TransportError transport(TransportError::Kind::TimedOut, QStringLiteral("The request timed out."));
    const json::DecodingError decoding(json::DecodingError::Kind::KeyNotFound, QStringLiteral("tasks[0]"),
                                       QStringLiteral("no value for the key \"title\""));
    const DiskError disk(DiskError::Kind::Write, QStringLiteral("/tmp/x/kept.json"), QStringLiteral("No space left"));

    EXPECT_EQ(userErrorText(errorOf(transport)), QStringLiteral("The request timed out."));
    EXPECT_EQ(userErrorText(errorOf(decoding)), decoding.description());
    EXPECT_EQ(userErrorText(errorOf(disk)), disk.description());
    EXPECT_EQ(userErrorText(errorOf(std::runtime_error("something broke"))), QStringLiteral("something broke"));
    // A thrown int has no description to show, so the test asks only for some text and does not
    // fix the wording.
    EXPECT_FALSE(userErrorText(errorOf(42)).isEmpty());
}

// A non-zero status follows the detail in brackets, so 422 with "bad code" reads "bad code (422)".
// Status 0 adds nothing.
TEST(ErrorDescription, ShowsAnAPIErrorWithItsStatus)
{
    EXPECT_EQ(errorDescription(errorOf(APIError(0, QStringLiteral("Update the server before signing in")))),
              QStringLiteral("Update the server before signing in"));
    EXPECT_EQ(errorDescription(errorOf(APIError(422, QStringLiteral("bad code")))), QStringLiteral("bad code (422)"));
}

TEST(IsCancellation, IsTrueOnlyForACancellation)
{
    EXPECT_TRUE(isCancellation(errorOf(CancellationError())));
    EXPECT_FALSE(isCancellation(errorOf(TransportError(TransportError::Kind::TimedOut, QStringLiteral("timed out")))));
    // The type decides, not the status or the wording: an API error that says the client closed
    // the request is still a failure to report.
    EXPECT_FALSE(isCancellation(errorOf(APIError(499, QStringLiteral("client closed")))));
}

// ---- the wrapper rule ----

struct OutcomeCase {
    const char* name;
    Answer answer;
    // Passed to fetchMe; a quiet call must not put a failure in the store's message.
    bool quiet;
    bool result;  // the wrapper gives a value
    bool signedIn;  // the session is still there afterwards
    // What the store's message must be afterwards; nullopt means that nothing is shown.
    std::optional<QString> message;
};

void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.name;
}

class FetchWrapperOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// Starts each case signed in as account 7, then checks the three effects separately, since a
// failed fetch may or may not end the session and may or may not show a message.
TEST_P(FetchWrapperOutcome, FollowsTheErrorRule)
{
    const OutcomeCase& c = GetParam();
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), c.answer);

    const std::optional<Me> me = runTask(fixture.store().fetchMe(c.quiet));

    EXPECT_EQ(me.has_value(), c.result);
    EXPECT_EQ(fixture.store().token().has_value(), c.signedIn);
    EXPECT_EQ(fixture.store().message(), c.message);
}

// The rule in the table: a 401 ends the session without a message, quiet or not. Other failures
// keep the session and show their text unless the call is quiet, and a cancellation shows nothing
// even when it is not. The transport failure appears unchanged, because it is not an API error and
// gets no capital or full stop.
INSTANTIATE_TEST_SUITE_P(Outcomes, FetchWrapperOutcome, ::testing::Values(
    OutcomeCase{"Success", Answer::ok(meJson(7)), false, true, true, std::nullopt},
    OutcomeCase{"Unauthorised", Answer::detail(401, QStringLiteral("invalid token")), false, false, false, std::nullopt},
    OutcomeCase{"UnauthorisedQuiet", Answer::detail(401, QStringLiteral("invalid token")), true, false, false, std::nullopt},
    OutcomeCase{"ServerError", Answer::detail(500, QStringLiteral("server broke")), false, false, true, QStringLiteral("Server broke.")},
    OutcomeCase{"ServerErrorQuiet", Answer::detail(500, QStringLiteral("server broke")), true, false, true, std::nullopt},
    OutcomeCase{"TooManyRequests", Answer::detail(429, QStringLiteral("slow down.")), false, false, true, QStringLiteral("Slow down.")},
    OutcomeCase{"Cancelled", Answer::cancelled(), false, false, true, std::nullopt},
    OutcomeCase{"NoConnection", Answer::failure(TransportError::Kind::NoConnection), false, false, true,
                QStringLiteral("fake transport failure")}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST(FetchWrapper, ShowsTheDescriptionOfAnAnswerThatDoesNotDecode)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok("{}"));

    EXPECT_FALSE(runTask(fixture.store().fetchMe(false)).has_value());

    // Decodes the same body directly to learn the expected description, so the test does not
    // depend on its wording. If the decode succeeded there would be nothing to compare with, hence
    // the FAIL.
    try {
        json::decode<Me>(QByteArray("{}"));
        FAIL() << "an empty object decoded as an account";
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(fixture.store().message(), error.description());
    }
    // A success status with a body that does not decode is a failed fetch, not a lost session.
    EXPECT_EQ(fixture.store().token(), QStringLiteral("t1"));
}

// Quiet means that the message is neither replaced nor cleared: the earlier text must survive the
// failure.
TEST(FetchWrapper, LeavesAnEarlierMessageAloneWhenQuiet)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    fixture.store().setMessage(QStringLiteral("Earlier."));
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::detail(500, QStringLiteral("boom")));

    runTask(fixture.store().fetchMe(true));

    EXPECT_EQ(fixture.store().message(), QStringLiteral("Earlier."));
}

TEST(FetchWrapper, SendsTheTokenAndServerOfTheMomentItStarts)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    // Both values change after sign-in but before the fetch starts, so a request built from values
    // remembered at sign-in would carry t1 and the fixture's server.
    fixture.store().setToken(QStringLiteral("t2"));
    fixture.store().setServer(QStringLiteral("https://other.example"));

    runTask(fixture.store().fetchMe(true));

    const FakeTransport::Request& request = fixture.transport().requests().last();
    // The store adds /api to the server address, while answers are scripted with the path after
    // it.
    EXPECT_EQ(request.url.toString(), QStringLiteral("https://other.example/api/me"));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer t2"));
}

// An answer that arrives after the session changed is dropped whatever it is: it neither lands in
// the new session nor ends it nor shows anything.
struct LateCase {
    const char* name;
    Answer answer;
};

void PrintTo(const LateCase& c, std::ostream* out)
{
    *out << c.name;
}

class LateAnswer : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateAnswer, AfterANewSignInChangesNothing)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("old"), 7);
    // A held answer stays with the transport until it is released, which leaves time to switch
    // accounts while the request is open.
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), GetParam().answer.held());
    auto late = std::make_shared<testsupport::Outcome<std::optional<Me>>>();
    // Starts the fetch without waiting for it; runTask would block here, since the answer is being
    // held.
    testsupport::drive(fixture.store().fetchMe(false), late);
    // Noted now so that exactly this request can be released later, after the sign-out has sent
    // one of its own.
    const qsizetype lateRequest = fixture.transport().held().first();

    fixture.transport().on(QStringLiteral("POST"), QStringLiteral("/auth/logout"), Answer::ok());
    runTask(fixture.store().signOut());
    fixture.signIn(QStringLiteral("new"), 8);
    // Read after the second sign-in, so the later comparison shows that the late answer did not
    // start or end a session.
    const qint64 generation = fixture.store().generation();

    fixture.transport().release(lateRequest);
    runUntil([&] { return late->finished; });

    // Two optionals are nested here: the outer one says that the task ended with a value, and the
    // inner one is what fetchMe returned, which must be empty.
    EXPECT_FALSE(late->value->has_value());
    EXPECT_EQ(fixture.store().token(), QStringLiteral("new"));
    EXPECT_EQ(fixture.store().generation(), generation);
    EXPECT_EQ(fixture.store().me()->accountId, 8);
    EXPECT_EQ(fixture.store().message(), std::nullopt);
    EXPECT_EQ(fixture.store().disk(), fixture.accountFolder(8));
}

// Each answer would do its own damage if it were applied: the success would put account 7 back,
// the 401 would end the new session, and the 500 would show a message.
INSTANTIATE_TEST_SUITE_P(Answers, LateAnswer, ::testing::Values(
    LateCase{"Success", Answer::ok(meJson(7))},
    LateCase{"Unauthorised", Answer::detail(401, QStringLiteral("token revoked"))},
    LateCase{"ServerError", Answer::detail(500, QStringLiteral("server broke"))}),
    [](const ::testing::TestParamInfo<LateCase>& info) { return info.param.name; });

// The counterpart with no new session: the answer must not bring the account back into a
// signed-out store.
TEST(FetchWrapper, DropsASuccessThatArrivesAfterTheSessionEnded)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::ok(meJson(7)).held());
    auto late = std::make_shared<testsupport::Outcome<std::optional<Me>>>();
    testsupport::drive(fixture.store().fetchMe(true), late);

    fixture.store().endSession(false);
    fixture.transport().releaseAll();
    runUntil([&] { return late->finished; });

    EXPECT_FALSE(late->value->has_value());
    EXPECT_FALSE(fixture.store().me().has_value());
}

// ---- a 401 ends the session but keeps what is unsent ----

Store::Pending aChange()
{
    // The ids are random on each call, so a test that compares changes later has to keep the one
    // it queued.
    return Store::Pending{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("PATCH"), QByteArray(R"({"done":true})")};
}

TEST(FetchWrapper, UnauthorisedKeepsUnsentChangesOnDiskForTheNextSignIn)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    const Store::Pending change = aChange();
    fixture.store().setPending({change});
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::detail(401, QStringLiteral("expired")));

    runTask(fixture.store().fetchMe(true));

    EXPECT_EQ(fixture.store().token(), std::nullopt);
    // The queue is emptied in memory while its file stays in the account's folder. Signing in to
    // account 7 again, even with another token, reads it back and sets waiting.
    EXPECT_TRUE(fixture.store().pending().isEmpty());
    EXPECT_TRUE(fixture.accountFolder(7).has(QStringLiteral("pending.json")));

    fixture.signIn(QStringLiteral("t2"), 7);
    EXPECT_EQ(fixture.store().pending(), QList<Store::Pending>{change});
    EXPECT_TRUE(fixture.store().waiting());
}

TEST(FetchWrapper, UnauthorisedWithNothingUnsentDeletesTheAccountFolder)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/me"), Answer::detail(401, QStringLiteral("expired")));

    runTask(fixture.store().fetchMe(false));

    // With an empty queue there is nothing to keep for a later sign-in, so the folder goes
    // together with the token's keychain item.
    EXPECT_FALSE(fixture.accountFolder(7).exists());
    EXPECT_FALSE(fixture.keychain().items.contains(QStringLiteral("token")));
}

// ---- account deletion ----

TEST(DeleteAccount, GivesTheAnswerAndLeavesEndingTheSessionToTheCaller)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    fixture.transport().on(QStringLiteral("DELETE"), QStringLiteral("/me"), Answer::ok("{\"ok\":true}"));

    const std::optional<QByteArray> answer = runTask(fixture.store().deleteAccount(false));

    // The body comes back as raw bytes, and the token is still set because ending the session is
    // left to the caller.
    EXPECT_EQ(answer, QByteArray("{\"ok\":true}"));
    EXPECT_EQ(fixture.store().token(), QStringLiteral("t1"));
    EXPECT_EQ(fixture.transport().requests().last().header("Authorization"), QByteArray("Bearer t1"));
}

TEST(DeleteAccount, AnEmptyAnswerStillCountsAsDeleted)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    fixture.transport().on(QStringLiteral("DELETE"), QStringLiteral("/me"), Answer::status(204));

    // An optional holding empty bytes differs from nullopt: a 204 without a body gives the former,
    // so callers must test has_value and not whether the bytes are empty.
    EXPECT_EQ(runTask(fixture.store().deleteAccount(false)), QByteArray());
}

TEST(DeleteAccount, FailureShowsTheDetailAndKeepsTheSession)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    fixture.transport().on(QStringLiteral("DELETE"), QStringLiteral("/me"), Answer::detail(500, QStringLiteral("try later")));

    EXPECT_EQ(runTask(fixture.store().deleteAccount(false)), std::nullopt);
    EXPECT_EQ(fixture.store().message(), QStringLiteral("Try later."));
    EXPECT_EQ(fixture.store().token(), QStringLiteral("t1"));
}

TEST(DeleteAccount, IsNoneWhenTheSessionChangedEvenThoughTheServerDeleted)
{
    StoreFixture fixture;
    fixture.signIn(QStringLiteral("t1"), 7);
    // Something unsent is needed here, because endSession(false) would otherwise have no reason to
    // leave the folder that the last check looks for.
    fixture.store().setPending({aChange()});
    fixture.transport().on(QStringLiteral("DELETE"), QStringLiteral("/me"), Answer::ok().held());
    auto deletion = std::make_shared<testsupport::Outcome<std::optional<QByteArray>>>();
    testsupport::drive(fixture.store().deleteAccount(false), deletion);

    fixture.store().endSession(false);
    fixture.transport().releaseAll();
    runUntil([&] { return deletion->finished; });

    // The server did answer with success, but the session that asked is gone, so the caller gets
    // nullopt and must not take it as proof that the account still exists.
    EXPECT_EQ(*deletion->value, std::nullopt);
    EXPECT_TRUE(fixture.accountFolder(7).has(QStringLiteral("pending.json")));
}

}  // namespace

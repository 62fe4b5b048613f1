/*
 * Takes a Store through whole sessions: a DevServer starts, a StoreFixture points the store at its
 * base URL, and the fixture's transport is dropped before the first call. The longer test runs in
 * stages that depend on each other, because the second sign-in must find what sign-out left in the
 * account's folder. The shorter one checks that a refused token leaves nothing behind and that a
 * good one then works. Both let outstanding requests finish while the server and store are still
 * alive.
 */
#include "support/DevServer.h"
#include "support/RunTask.h"
#include "support/StoreFixture.h"

#include "api/Errors.h"
#include "store/Disk.h"

#include <gtest/gtest.h>

// The session calls over real HTTP, through the application's own transport, against the devserver.
namespace {

const QString email = QStringLiteral("ann@example.com");

void signInByCode(DevServer& server, Store& store)
{
    // This has to finish before the next line, which asks the server for the code it issued.
    runTask(store.startEmail(email));
    runTask(store.verifyEmail(email, server.latestCode(email)));
}

TEST(SessionEndToEnd, SignInByCodeSignOutSignInAgainAndDeleteTheAccount)
{
    DevServer server;
    StoreFixture fixture(server.baseUrl());
    Store& store = fixture.store();
    store.setTransport(std::nullopt);

    signInByCode(server, store);
    ASSERT_TRUE(store.token().has_value());
    ASSERT_TRUE(store.me().has_value() && store.me()->accountId.has_value());
    const QString firstToken = *store.token();
    const qint64 accountId = *store.me()->accountId;
    // A copy taken while signed in, so that the account's folder can still be inspected after the
    // store has left it.
    const Disk folder = store.disk();
    EXPECT_EQ(folder, fixture.accountFolder(accountId));
    EXPECT_EQ(store.me()->email, email);
    EXPECT_TRUE(server.output().contains(("code for " + email).toUtf8()));

    const std::optional<Me> me = runTask(store.fetchMe(false));
    ASSERT_TRUE(me.has_value());
    EXPECT_EQ(me->accountId, accountId);
    EXPECT_EQ(store.message(), std::nullopt);

    // A change not yet sent keeps the account's folder through the sign-out.
    const Store::Pending change{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("PATCH"),
                                QByteArray(R"({"done":true})")};
    store.setPending({change});
    runTask(store.signOut());
    EXPECT_EQ(store.token(), std::nullopt);
    // Sent past the store with the old token, to show that sign-out ended the session on the
    // server and not just locally.
    EXPECT_EQ(server.request(QStringLiteral("GET"), QStringLiteral("/api/me"), std::nullopt, firstToken).status, 401);
    EXPECT_TRUE(folder.has(QStringLiteral("pending.json")));

    signInByCode(server, store);
    ASSERT_TRUE(store.token().has_value());
    const QString secondToken = *store.token();
    EXPECT_NE(secondToken, firstToken);
    EXPECT_EQ(store.disk(), folder);
    EXPECT_EQ(store.pending(), QList<Store::Pending>{change});

    const std::optional<QByteArray> deleted = runTask(store.deleteAccount(false));
    ASSERT_TRUE(deleted.has_value());
    // deleteAccount gives back the server's answer and leaves the session alone, so the test ends
    // it. Passing true removes the folder that sign-out had kept.
    store.endSession(true);
    EXPECT_FALSE(folder.exists());
    EXPECT_EQ(store.token(), std::nullopt);
    EXPECT_EQ(server.request(QStringLiteral("GET"), QStringLiteral("/api/me"), std::nullopt, secondToken).status, 401);
    EXPECT_EQ(store.message(), std::nullopt);
    runUntilRequestsEnd();
}

TEST(SessionEndToEnd, SignsInWithAnAPITokenAndRefusesAnUnknownOne)
{
    DevServer server;
    const DevServer::Account account = server.addAccount(QStringLiteral("bob@example.com"));
    StoreFixture fixture(server.baseUrl());
    Store& store = fixture.store();
    store.setTransport(std::nullopt);

    const APIError refused = runTaskFailing<APIError>(store.signIn(QStringLiteral("not-a-token")));
    EXPECT_EQ(refused.status(), 401);
    EXPECT_EQ(store.token(), std::nullopt);
    EXPECT_TRUE(fixture.folders().isEmpty());

    runTask(store.signIn(account.token));
    EXPECT_EQ(store.token(), account.token);
    EXPECT_EQ(store.disk(), fixture.accountFolder(account.accountId));
    runUntilRequestsEnd();
}

}  // namespace

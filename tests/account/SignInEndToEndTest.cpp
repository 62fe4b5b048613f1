/*
 * Signs in and out by clicking and typing into the real widgets, then checks the outcome both in
 * the store and by asking the server directly. Each test builds its own fixture: a running server,
 * a store whose addresses all lead to it, and a window with the sign-in screen. Input enters
 * through the widgets, runUntil waits while the requests run, and a token in the store marks the
 * sign-in as done. A second sign-in in the same test needs a fresh sign-in screen first.
 */
#include "AccountFixture.h"

#include "support/DevServer.h"

#include "account/AccountPane.h"
#include "account/CapsuleButton.h"
#include "account/EmailSheet.h"
#include "account/LoginView.h"
#include "account/ServerSheet.h"
#include "account/SettingsWindow.h"
#include "account/SignOutButton.h"
#include "platform/UrlOpener.h"
#include "platform/WebAuthSession.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <gtest/gtest.h>

// The sign-in screen, its sheets and the settings window over real HTTP against the dev server,
// through the application's own transport; Google sign-in through the server's fake endpoints and
// a scripted browser that follows the consent page's redirect to the real loopback listener.
namespace {

const char googleClient[] = "1234567890-devserver.apps.googleusercontent.com";

// The order of the members matters, since they are destroyed in reverse: the window goes first
// with the login view that refers to the store, then the store, and the server last.
struct EndToEnd {
    DevServer server;
    QTemporaryDir temp;
    std::unique_ptr<Store> store;
    QMainWindow window;
    // Owned by the window as its central widget. It is replaced by showLogin(), so a pointer kept
    // from before that call must not be used afterwards.
    LoginView* login = nullptr;

    EndToEnd()
    {
        AppInfo info;
        // The same server plays the application's API and both Google endpoints, so no request of
        // a test has to leave the machine.
        info.values.insert(QString(AppInfo::ServerURL), server.baseUrl());
        info.values.insert(QString(AppInfo::GoogleClientID), QString::fromLatin1(googleClient));
        info.values.insert(QString(AppInfo::GoogleAuthorizationServer), server.baseUrl());
        info.values.insert(QString(AppInfo::GoogleTokenServer), server.baseUrl());
        store = std::make_unique<Store>(std::nullopt, Store::Platform{std::make_shared<MemoryKeychain>(), info, temp.path()});
        window.resize(600, 640);
        showLogin();
        showActive(window);
    }

    // The body runs before any member is destroyed, so requests still under way can end while the
    // server, the store and the window exist.
    ~EndToEnd() { runUntilRequestsEnd(); }

    // What the window shows while no one is signed in.
    void showLogin()
    {
        login = new LoginView(*store);
        window.setCentralWidget(login);
    }

    // Expects `login` to be the screen on show and no token in the store; with a token already
    // there the last wait would end at once. A failed ASSERT leaves only this function, which is
    // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void signInByEmail(const QString& address)
    {
        QTest::mouseClick(login->emailButton(), Qt::LeftButton);
        EmailSheet* sheet = login->emailSheet();
        ASSERT_NE(sheet, nullptr);
        QTest::keyClicks(sheet->emailField(), address);
        QTest::keyClick(sheet->emailField(), Qt::Key_Return);
        // The code can be read from the server only after the address has been sent, so this wait
        // must come before latestCode().
        runUntil([&] { return sheet->state().sentTo.has_value(); });
        // Typed as a person reads it from the mail: the sixth digit signs in.
        QTest::keyClicks(sheet->codeField(), server.latestCode(address));
        runUntil([&] { return store->token().has_value(); });
    }

    // Goes past the store, so the answer tells what the server itself thinks of the token: 200
    // while it is valid, 401 after a sign-out or deletion.
    int statusOf(const QString& token)
    {
        return server.request(QStringLiteral("GET"), QStringLiteral("/api/me"), std::nullopt, token).status;
    }
};

TEST(SignInEndToEnd, EmailCodeThroughTheSheet)
{
    EndToEnd e;
    ASSERT_NO_FATAL_FAILURE(e.signInByEmail(QStringLiteral("ann@example.com")));
    // There is no wait here, unlike in the two tests below: after an email code the account must
    // be known as soon as the token is.
    ASSERT_TRUE(e.store->me());
    EXPECT_EQ(e.store->me()->email, QStringLiteral("ann@example.com"));
    EXPECT_EQ(e.statusOf(*e.store->token()), 200);
    EXPECT_FALSE(e.store->message());
}

TEST(SignInEndToEnd, TokenThroughTheServerSheet)
{
    EndToEnd e;
    // Starting from another address proves that the sheet sets the server, since the fixture's own
    // address would pass the check anyway.
    e.store->setServer(QStringLiteral("https://elsewhere.example"));
    const DevServer::Account account = e.server.addAccount(QStringLiteral("bob@example.com"));
    QTest::mouseClick(e.login->serverButton(), Qt::LeftButton);
    ServerSheet* sheet = e.login->serverSheet();
    ASSERT_NE(sheet, nullptr);
    // With base address B the field reads " B// ", and the store must end up with plain B. The
    // token likewise loses its trailing space.
    sheet->serverField()->setText(QStringLiteral(" ") + e.server.baseUrl() + QStringLiteral("// "));
    sheet->tokenField()->setText(account.token + QStringLiteral(" "));
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    runUntil([&] { return e.store->token().has_value(); });
    EXPECT_EQ(e.store->server(), e.server.baseUrl());
    EXPECT_EQ(e.store->token(), account.token);
    runUntil([&] { return e.store->me().has_value(); });
    EXPECT_EQ(e.store->me()->email, QStringLiteral("bob@example.com"));
}

TEST(SignInEndToEnd, GoogleThroughTheFakeEndpointsAndTheBrowser)
{
    EndToEnd e;
    const DevServer::Answer user = e.server.request(
        QStringLiteral("POST"), QStringLiteral("/_test/google-user"),
        QJsonObject{{"email", "grace@example.com"}, {"name", "Grace Hopper"}});
    ASSERT_EQ(user.status, 200);

    // The browser: it opens the consent page, whose redirect it follows to the app's listener.
    QNetworkAccessManager browser;
    // Stays null until the application asks for an address to be opened, so the null check below
    // shows that the browser was really used.
    QPointer<QNetworkReply> page;
    UrlOpener::ScopedHandler opener([&](const QUrl& url) {
        page = browser.get(QNetworkRequest(url));
        return true;
    });
    ASSERT_NE(e.login->googleButton(), nullptr);
    QTest::mouseClick(e.login->googleButton(), Qt::LeftButton);
    // The token may arrive before the browser has received its last page, so the page gets a wait
    // of its own.
    runUntil([&] { return e.store->token().has_value(); });
    ASSERT_FALSE(page.isNull());
    runUntil([&] { return page->isFinished(); });
    // After redirects url() gives the final address, not the consent page that was first asked
    // for.
    EXPECT_EQ(page->url().host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page->url().path(), QStringLiteral("/oauth2redirect"));
    EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(page->readAll().contains("Back to Tessaline"));
    runUntil([&] { return e.store->me().has_value(); });
    EXPECT_EQ(e.store->me()->email, QStringLiteral("grace@example.com"));
    EXPECT_EQ(e.store->me()->name, QStringLiteral("Grace Hopper"));
    EXPECT_FALSE(e.store->message());
    EXPECT_FALSE(e.login->webAuth().isRunning());
}

TEST(SignInEndToEnd, SignOutWithAndWithoutUnsentChangesThenDeleteTheAccount)
{
    EndToEnd e;
    ASSERT_NO_FATAL_FAILURE(e.signInByEmail(QStringLiteral("ann@example.com")));
    SettingsWindow settings(*e.store);
    showActive(settings);
    AccountPane& pane = *settings.accountPane();

    // Nothing unsent: out at once, and the server forgets the token.
    const QString first = *e.store->token();
    QTest::mouseClick(pane.signOutButton(), Qt::LeftButton);
    EXPECT_FALSE(e.store->token());
    // The store drops its token at once, but the server hears of it through a request that may
    // still be running, hence the polling.
    runUntil([&] { return e.statusOf(first) == 401; });

    // A change the server does not take yet stays on this device through the sign-out.
    e.showLogin();
    ASSERT_NO_FATAL_FAILURE(e.signInByEmail(QStringLiteral("ann@example.com")));
    ASSERT_EQ(e.server
                  .request(QStringLiteral("POST"), QStringLiteral("/_test/faults"),
                           QJsonObject{{"method", "PUT"}, {"path", "/api/tasks/*"}, {"status", 503}, {"count", 100}})
                  .status,
              200);
    e.store->addTasks(QStringLiteral("Buy stamps"), QStringLiteral("inbox"));
    // A non-empty queue alone would also be true in the middle of an attempt; both conditions
    // together mean that the change is kept and nothing is being sent.
    runUntil([&] { return !e.store->flushing() && !e.store->pending().isEmpty(); });
    // Taken while signed in, so that the account's files can still be checked after the store has
    // let go of them.
    const Disk folder = e.store->disk();
    QTest::mouseClick(pane.signOutButton(), Qt::LeftButton);
    QMessageBox* warning = pane.signOutButton()->dialog();
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->informativeText().startsWith(QStringLiteral("Unsent changes: 1.")));
    QTest::mouseClick(warning->findChild<QPushButton*>(QStringLiteral("confirmSignOut")), Qt::LeftButton);
    EXPECT_FALSE(e.store->token());
    EXPECT_TRUE(folder.has(QStringLiteral("pending.json")));

    // The next sign-in to the same account sends it.
    e.server.request(QStringLiteral("DELETE"), QStringLiteral("/_test/faults"));
    e.showLogin();
    ASSERT_NO_FATAL_FAILURE(e.signInByEmail(QStringLiteral("ann@example.com")));
    // The queue is back from the earlier session and still unsent; the refresh below has to
    // deliver it.
    EXPECT_EQ(e.store->pending().size(), 1);
    runTask(e.store->refresh(true));
    EXPECT_TRUE(e.store->pending().isEmpty());
    const DevServer::Answer inbox =
        e.server.request(QStringLiteral("GET"), QStringLiteral("/api/tasks?view=inbox"), std::nullopt, *e.store->token());
    EXPECT_TRUE(inbox.json.toObject().value("tasks").toArray().first().toObject().value("title") == QStringLiteral("Buy stamps"));

    // Deleting the account: gone on the server and on this device.
    const QString last = *e.store->token();
    QTest::mouseClick(pane.deleteButton(), Qt::LeftButton);
    ASSERT_NE(pane.deleteDialog(), nullptr);
    QTest::mouseClick(pane.deleteDialog()->findChild<QPushButton*>(QStringLiteral("confirmDeleteAccount")), Qt::LeftButton);
    // Once the token is gone, the folder and the server's account must be gone too, so the next
    // checks do not poll.
    runUntil([&] { return !e.store->token(); });
    EXPECT_FALSE(folder.exists());
    EXPECT_EQ(e.statusOf(last), 401);
    EXPECT_FALSE(e.store->message());
}

}  // namespace

#include "platform/WebAuthSession.h"

#include "support/RunTask.h"

#include "platform/UrlOpener.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

const auto pageAt = [](const QString& redirectUri) {
    QUrl page(QStringLiteral("https://accounts.example/o/oauth2/v2/auth"));
    page.setQuery(QUrlQuery{{QStringLiteral("redirect_uri"), redirectUri}});
    return page;
};

QString redirectOf(const QUrl& page)
{
    // Full decoding undoes the escaping of the address inside the query, so that the result can be
    // requested as a URL.
    return QUrlQuery(page).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
}

TEST(WebAuthSessionTest, GivesTheAddressTheBrowserCameBackWith)
{
    QNetworkAccessManager network;
    std::optional<QUrl> opened;
    UrlOpener::ScopedHandler browser([&](const QUrl& url) {
        opened = url;
        // The browser follows the page's redirect later, as a real one would.
        QTimer::singleShot(0, [&network, url] {
            // This request plays the browser's redirect to the listener. The reply is not needed
            // here and stays owned by the network manager.
            network.get(QNetworkRequest(QUrl(redirectOf(url) + QStringLiteral("?state=s&code=c"))));
        });
        return true;
    });
    WebAuthSession session;
    const QUrl callback = runTask(session.authenticate(pageAt));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(redirectOf(*opened).startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_EQ(callback, QUrl(redirectOf(*opened) + QStringLiteral("?state=s&code=c")));
    EXPECT_FALSE(session.isRunning());
}

TEST(WebAuthSessionTest, CancelTheTimeOutAndTheSessionsEndAllCountAsCancelled)
{
    UrlOpener::ScopedHandler browser([](const QUrl&) { return true; });  // the user never comes back
    {
        WebAuthSession session;
        QTimer::singleShot(10, &session, [&] { session.cancel(); });
        runTaskFailing<WebAuthSession::Cancelled>(session.authenticate(pageAt));
    }
    {
        WebAuthSession session;
        session.setTimeout(std::chrono::milliseconds(30));
        runTaskFailing<WebAuthSession::Cancelled>(session.authenticate(pageAt));
    }
    {
        // On the heap, so that it can be destroyed while its task is still suspended; the waiting
        // caller must then get Cancelled instead of hanging.
        auto* session = new WebAuthSession;
        QTimer::singleShot(10, [session] { delete session; });
        runTaskFailing<WebAuthSession::Cancelled>(session->authenticate(pageAt));
    }
    {
        WebAuthSession session;
        // The task runs up to its first wait without being awaited, so this sign-in is already
        // under way when the second starts.
        QCoro::Task<QUrl> waiting = session.authenticate(pageAt);
        QTimer::singleShot(10, &session, [&] { session.cancel(); });
        // A second sign-in ends the first.
        runTaskFailing<WebAuthSession::Cancelled>(session.authenticate(pageAt));
        // The first task keeps its failure until it is awaited, so it can be checked after the
        // second has ended.
        runTaskFailing<WebAuthSession::Cancelled>(std::move(waiting));
    }
}

TEST(WebAuthSessionTest, FailsWhenNoBrowserTakesThePage)
{
    UrlOpener::ScopedHandler browser([](const QUrl&) { return false; });
    WebAuthSession session;
    const auto failure = runTaskFailing<WebAuthSession::Failure>(session.authenticate(pageAt));
    EXPECT_FALSE(failure.description().isEmpty());
    // Only web addresses ever reach the browser.
    const auto notWeb = [](const QString&) { return QUrl(QStringLiteral("file:///etc/passwd")); };
    // This browser would take any address, so the failure below comes from the file scheme and not
    // from a refusal by the handler.
    UrlOpener::ScopedHandler taking([](const QUrl&) { return true; });
    runTaskFailing<WebAuthSession::Failure>(session.authenticate(notWeb));
    EXPECT_FALSE(session.isRunning());
}

}  // namespace

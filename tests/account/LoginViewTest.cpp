/*
 * Checks which buttons the login view offers, how they change while a Google sign-in runs and how
 * its sheets open and close. AccountFixture brings the store and the fake transport, and a scoped
 * UrlOpener handler takes the browser's place, its result deciding whether the page counts as
 * opened. A sign-in that is given up leaves no message in the store and a failed one does, but
 * both free the buttons again.
 */
#include "account/LoginView.h"

#include "AccountFixture.h"

#include "account/CapsuleButton.h"
#include "platform/UrlOpener.h"
#include "platform/WebAuthSession.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The client ID is what makes the Google button appear. The two servers keep the sign-in page away
// from Google's own.
AppInfo withGoogle()
{
    AppInfo info;
    info.values.insert(QString(AppInfo::GoogleClientID), QStringLiteral("123-abc.apps.googleusercontent.com"));
    info.values.insert(QString(AppInfo::GoogleAuthorizationServer), QStringLiteral("https://accounts.example"));
    info.values.insert(QString(AppInfo::GoogleTokenServer), QStringLiteral("https://tokens.example"));
    return info;
}

TEST(LoginViewTest, TheGoogleButtonIsThereOnlyWithAClient)
{
    AccountFixture without;
    LoginView plain(without.store);
    EXPECT_EQ(plain.googleButton(), nullptr);
    EXPECT_EQ(plain.emailButton()->text(), QStringLiteral("Continue with Email"));

    AccountFixture with(withGoogle());
    LoginView view(with.store);
    ASSERT_NE(view.googleButton(), nullptr);
    EXPECT_EQ(view.googleButton()->text(), QStringLiteral("Continue with Google"));
    EXPECT_EQ(view.googleButton()->look(), CapsuleButton::Look::filled);
    EXPECT_EQ(LoginView::googleLabel(LoginView::Provider::google), QStringLiteral("Connecting…"));
}

TEST(LoginViewTest, AGoogleSignInTheUserGivesUpOnEndsQuietly)
{
    AccountFixture f(withGoogle());
    LoginView view(f.store);
    view.resize(420, 540);
    // The view must be on screen, since isVisible() on a button is false while its window is
    // hidden.
    showActive(view);
    std::optional<QUrl> opened;
    // The page counts as opened but no callback follows, so the sign-in stays waiting until it is
    // cancelled.
    UrlOpener::ScopedHandler browser([&](const QUrl& url) {
        opened = url;
        return true;
    });
    QTest::mouseClick(view.googleButton(), Qt::LeftButton);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->host(), QStringLiteral("accounts.example"));
    EXPECT_EQ(view.busy(), LoginView::Provider::google);
    EXPECT_EQ(view.googleButton()->text(), QStringLiteral("Connecting…"));
    EXPECT_FALSE(view.googleButton()->isEnabled());
    EXPECT_EQ(view.googleButton()->opacity(), 0.5);
    EXPECT_FALSE(view.emailButton()->isEnabled());
    EXPECT_TRUE(view.serverButton()->isEnabled());
    ASSERT_TRUE(view.cancelGoogleButton()->isVisible());

    QTest::mouseClick(view.serverButton(), Qt::LeftButton);  // not guarded by the sign-in
    ASSERT_NE(view.serverSheet(), nullptr);
    view.serverSheet()->reject();

    QTest::mouseClick(view.cancelGoogleButton(), Qt::LeftButton);
    // The cancelled task finishes through the event loop, so busy() may still be set right after
    // the click.
    runUntil([&] { return !view.busy(); });
    EXPECT_FALSE(f.store.message());
    EXPECT_TRUE(view.googleButton()->isEnabled());
    EXPECT_EQ(view.googleButton()->text(), QStringLiteral("Continue with Google"));
    EXPECT_FALSE(view.cancelGoogleButton()->isVisible());
    // Without a callback there is no code to trade, hence no token request.
    EXPECT_TRUE(f.fake.requests().isEmpty());
}

TEST(LoginViewTest, AFailedGoogleSignInBecomesTheMessage)
{
    AccountFixture f(withGoogle());
    LoginView view(f.store);
    // Returning false makes the sign-in fail at its first step, before any wait for a callback.
    UrlOpener::ScopedHandler browser([](const QUrl&) { return false; });
    view.signInWithGoogle();
    runUntil([&] { return !view.busy(); });
    EXPECT_EQ(f.store.message(), QStringLiteral("Couldn't open the sign-in page in a browser."));
    EXPECT_TRUE(view.emailButton()->isEnabled());
}

TEST(LoginViewTest, EachSheetOpensOnceOverTheWindow)
{
    AccountFixture f;
    LoginView view(f.store);
    view.resize(420, 540);
    showActive(view);
    QTest::mouseClick(view.emailButton(), Qt::LeftButton);
    // A QPointer turns null when its sheet is destroyed, which is how the test sees that closing
    // also deletes it.
    QPointer<EmailSheet> email = view.emailSheet();
    ASSERT_FALSE(email.isNull());
    EXPECT_EQ(email->windowModality(), Qt::WindowModal);
    // A second call while the sheet is open must keep it, along with anything typed into it.
    view.showEmailSheet();
    EXPECT_EQ(view.emailSheet(), email);
    email->reject();
    // Deferred deletion needs the event loop to run before the pointer can be checked.
    settleEvents();
    EXPECT_TRUE(email.isNull());
    // Every presentation starts afresh.
    view.showEmailSheet();
    ASSERT_NE(view.emailSheet(), nullptr);
    EXPECT_TRUE(view.emailSheet()->emailField()->text().isEmpty());
}

}  // namespace

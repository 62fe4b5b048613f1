/*
 * Drives the account widgets through their states against canned server answers and grabs a
 * picture at each; the looks themselves are not compared with anything. The test parameter sets
 * the appearance for the whole application before a body runs, and TearDown() puts it back. Held
 * answers keep a request open so that its busy state can be grabbed, and runUntil() then waits for
 * the state that follows.
 */
#include "AccountFixture.h"

#include "account/AccountPane.h"
#include "account/EmailSheet.h"
#include "account/LoginView.h"
#include "account/ServerSheet.h"
#include "account/SettingsWindow.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "ui/Appearance.h"
#include "ui/Style.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Renders the sign-in screen, both sheets at each stage and every settings tab to PNG files under
// the build folder (tests/screenshots/), light and dark, for a person to look at.
QString shotPath(const QString& name, bool dark)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    // mkpath() also succeeds when the folder is already there, so every shot can call it.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/account-") + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
}

void save(QWidget& widget, const QString& name, bool dark)
{
    // Queued work runs first, then 20 ms of event loop let late layouts and repaints land before
    // the grab.
    settleEvents();
    QTest::qWait(20);
    EXPECT_TRUE(widget.grab().save(shotPath(name, dark))) << name.toStdString();
}

AppInfo screenshotInfo()
{
    AppInfo info;
    info.values.insert(QString(AppInfo::GoogleClientID), QStringLiteral("123-abc.apps.googleusercontent.com"));
    info.values.insert(QString(AppInfo::ShortVersion), QStringLiteral("0.1.0"));
    info.values.insert(QString(AppInfo::Version), QStringLiteral("1"));
    info.values.insert(QString(AppInfo::WebsiteURL), QStringLiteral("https://tessaline.example"));
    return info;
}

class AccountScreenshotTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { Appearance::apply(GetParam()); }
    void TearDown() override
    {
        // Both settings outlive the fixture, so they are put back to light and the account tab for
        // whichever test comes next.
        Appearance::apply(false);
        UserDefaults::standard().setValue(UserDefaults::settingsTab, QStringLiteral("account"));
    }
};

TEST_P(AccountScreenshotTest, SignInScreenAndSheets)
{
    const bool dark = GetParam();
    AccountFixture f(screenshotInfo());
    QMainWindow window;
    window.resize(520, 620);
    auto* view = new LoginView(f.store);
    window.setCentralWidget(view);
    showActive(window);
    save(window, QStringLiteral("login"), dark);

    // The handler opens nothing and answers true, so the sign-in stays waiting until
    // cancelGoogle() ends it.
    UrlOpener::ScopedHandler browser([](const QUrl&) { return true; });
    view->signInWithGoogle();
    save(window, QStringLiteral("login-google-waiting"), dark);
    view->cancelGoogle();
    runUntil([&] { return !view->busy(); });

    view->showEmailSheet();
    EmailSheet* email = view->emailSheet();
    save(*email, QStringLiteral("email-address"), dark);
    // Held, so the request stays open for the sending shot.
    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/start"), FakeTransport::Answer::status(204).held());
    email->emailField()->setText(QStringLiteral("ann@example.com"));
    email->sendCode();
    save(*email, QStringLiteral("email-sending"), dark);
    // The answer given here takes the place of the held 204, so one request yields both the
    // sending and the refused picture.
    f.fake.release(f.fake.held().first(), FakeTransport::Answer::detail(429, QStringLiteral("too many codes requested; try again later")));
    runUntil([&] { return !email->state().busy; });
    save(*email, QStringLiteral("email-address-refused"), dark);
    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/start"), FakeTransport::Answer::status(204));
    email->sendCode();
    runUntil([&] { return email->state().sentTo.has_value(); });
    save(*email, QStringLiteral("email-code"), dark);
    // From the code stage this is a resend. sentTo is already set, so the wait has to be on busy.
    email->sendCode();
    runUntil([&] { return !email->state().busy; });
    QTest::keyClicks(email->codeField(), QStringLiteral("123"));
    save(*email, QStringLiteral("email-code-resent"), dark);
    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/verify"),
              FakeTransport::Answer::detail(400, QStringLiteral("invalid or expired code")).held());
    // These digits complete 123456, and the sixth starts the verification without a click.
    QTest::keyClicks(email->codeField(), QStringLiteral("456"));
    save(*email, QStringLiteral("email-verifying"), dark);
    f.fake.releaseAll();
    runUntil([&] { return !email->state().busy; });
    save(*email, QStringLiteral("email-code-refused"), dark);
    email->reject();
    settleEvents();

    view->showServerSheet();
    ServerSheet* server = view->serverSheet();
    save(*server, QStringLiteral("server-link"), dark);
    server->serverField()->setText(QStringLiteral("tasks.example"));
    server->tokenField()->setText(QStringLiteral("tsl_secret"));
    save(*server, QStringLiteral("server-plain"), dark);
    server->reject();
    settleEvents();
}

TEST_P(AccountScreenshotTest, SettingsTabs)
{
    const bool dark = GetParam();
    AccountFixture f(screenshotInfo());
    f.store.setDarkTheme(dark);
    {
        // Scoped so that this window is gone before the sign-in and the second window.
        SettingsWindow signedOut(f.store);
        showActive(signedOut);
        save(signedOut, QStringLiteral("settings-account-signed-out"), dark);
    }
    QJsonObject me{{"account_id", 7}, {"email", "ann@example.com"}, {"name", "Ann Lee"}, {"tz", "UTC"}, {"week_start", 1}};
    f.signIn(QJsonDocument(me).toJson(QJsonDocument::Compact));
    SettingsWindow window(f.store);
    showActive(window);
    // The order must follow that of the tabs: index 2 selects a tab and saves it as
    // settings-agent.
    const QStringList names{"account", "general", "agent", "about"};
    for (int i = 0; i < names.size(); ++i) {
        window.tabs()->setCurrentIndex(i);
        save(window, QStringLiteral("settings-") + names[i], dark);
    }
}

// Names the two runs Light and Dark instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(LightAndDark, AccountScreenshotTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace

/*
 * Checks the settings window and its four tabs against a live store and a fake transport.
 * WindowFixture opens the window, and many tests then change the store or the session and expect
 * the open panes to follow without being reopened, while clicks must travel the other way into the
 * store. Signing out and deleting the account differ in their order: the first ends the session at
 * once, the second waits for the server's consent. The chosen tab is kept in user defaults that
 * outlive a single test, so the fixture puts it back.
 */
#include "account/SettingsWindow.h"

#include "AccountFixture.h"

#include "account/AboutPane.h"
#include "account/AccountPane.h"
#include "account/AgentView.h"
#include "account/Avatar.h"
#include "account/GeneralView.h"
#include "account/SignOutButton.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "ui/ToneLabel.h"

#include <QBuffer>
#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Makes the server's account answer. A given field replaces the one of the same name and a new one
// is added: me({{"name", "Ann Lee"}}) keeps the four basics and gains a name.
QByteArray me(const QJsonObject& fields)
{
    QJsonObject account{{"account_id", 7}, {"email", "ann@example.com"}, {"tz", "UTC"}, {"week_start", 1}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        account.insert(it.key(), it.value());
    return QJsonDocument(account).toJson(QJsonDocument::Compact);
}

// Owns the window as well as the store it shows. The store belongs to the base, so it is still
// there when the window is destroyed.
struct WindowFixture : AccountFixture {
    std::unique_ptr<SettingsWindow> window;

    explicit WindowFixture(AppInfo info = {})
        : AccountFixture(std::move(info))
    {
    }
    // Calling it again replaces the window, and references to the earlier one or its panes are
    // then invalid.
    SettingsWindow& open()
    {
        window = std::make_unique<SettingsWindow>(store);
        showActive(*window);
        return *window;
    }
    ~WindowFixture()
    {
        // The window goes first, so its last events run without it and nothing of it can change
        // the stored tab after the reset. Without that reset the next window could open on the tab
        // this test chose.
        window.reset();
        settleEvents();
        UserDefaults::standard().setValue(UserDefaults::settingsTab, QStringLiteral("account"));
    }
};

TEST(SettingsWindowTest, OpensOnTheStoredTabAndStoresTheChosenOne)
{
    EXPECT_EQ(SettingsWindow::tabTags(), (QStringList{"account", "general", "agent", "about"}));
    EXPECT_EQ(SettingsWindow::tabIndex(QStringLiteral("agent")), 2);
    // A tag that names no tab, perhaps an old stored value, leads to the first one.
    EXPECT_EQ(SettingsWindow::tabIndex(QStringLiteral("nonsense")), 0);

    WindowFixture f;
    // Stored before the window is made, because the window picks its tab as it opens.
    UserDefaults::standard().setValue(UserDefaults::settingsTab, QStringLiteral("about"));
    SettingsWindow& window = f.open();
    EXPECT_EQ(window.tab(), QStringLiteral("about"));
    EXPECT_EQ(window.tabs()->tabText(0), QStringLiteral("Account"));
    EXPECT_EQ(window.tabs()->tabText(2), QStringLiteral("Connect an Agent"));
    EXPECT_EQ(window.width(), SettingsWindow::windowWidth);
    EXPECT_GE(window.height(), SettingsWindow::minimumHeight);
    window.tabs()->setCurrentIndex(1);
    // The change is stored at once, and as a tag instead of an index, so index 1 is read back as
    // "general".
    EXPECT_EQ(UserDefaults::standard().stringValue(UserDefaults::settingsTab, QString()), QStringLiteral("general"));
}

TEST(SettingsWindowTest, EscapeAndControlWCloseIt)
{
    WindowFixture f;
    // Each pass opens a new window, since the key of the pass before has closed the last one.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}}) {
        SettingsWindow& window = f.open();
        QTest::keyClick(&window, key, modifiers);
        EXPECT_FALSE(window.isVisible()) << key;
    }
}

TEST(SettingsWindowTest, OpensCentredOnTheMainWindow)
{
    WindowFixture f;
    QWidget main;
    main.setGeometry(40, 30, 720, 540);  // on the offscreen screen of 800 by 600
    main.show();
    // Built without open(), because showOver() has to place the window when it first shows it.
    f.window = std::make_unique<SettingsWindow>(f.store);
    f.window->showOver(&main);
    // The horizontal and vertical distances are added: centres 5 and 3 pixels apart pass, 5 and 4
    // do not.
    EXPECT_LE((f.window->frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 8);
}

TEST(SettingsWindowTest, AccountTabFollowsTheSession)
{
    WindowFixture f;
    // The same pane is kept throughout, so each change below must reach it through the store.
    AccountPane& pane = *f.open().accountPane();
    EXPECT_TRUE(pane.signedOutLabel()->isVisible());
    EXPECT_EQ(pane.signedOutLabel()->text(), QStringLiteral("Not signed in."));
    EXPECT_FALSE(pane.signOutButton()->isVisible());
    EXPECT_FALSE(pane.deleteButton()->isVisible());

    f.signIn(me({{"name", "Ann Lee"}}));
    EXPECT_FALSE(pane.signedOutLabel()->isVisible());
    EXPECT_TRUE(pane.nameLabel()->isVisible());
    EXPECT_EQ(pane.nameLabel()->text(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(pane.emailLabel()->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(pane.avatar()->shownInitial(), QStringLiteral("A"));
    EXPECT_TRUE(pane.signOutButton()->isVisible());
    EXPECT_EQ(pane.deleteButton()->text(), QStringLiteral("Delete Account…"));

    // Signed in, the account not known yet: the buttons without the account row.
    f.store.setMe(std::nullopt);
    // The avatar depends on the account being known, the sign-out button on the session alone, so
    // the user can still leave while the account is missing.
    EXPECT_FALSE(pane.avatar()->isVisible());
    EXPECT_TRUE(pane.signOutButton()->isVisible());

    f.store.endSession(false);
    EXPECT_TRUE(pane.signedOutLabel()->isVisible());
    EXPECT_FALSE(pane.signOutButton()->isVisible());
}

TEST(SettingsWindowTest, AvatarFetchesOnlyWebPicturesAndWithoutTheToken)
{
    // A null address leaves the picture unset, while "" sets an empty one. Both must give no URL.
    const auto picture = [](const char* address) {
        Me account;
        account.email = QStringLiteral("ann@example.com");
        if (address)
            account.picture = QString::fromUtf8(address);
        return Avatar::pictureURL(account);
    };
    EXPECT_EQ(picture("https://lh3.example/a.png"), QUrl(QStringLiteral("https://lh3.example/a.png")));
    EXPECT_EQ(picture("http://pictures.example/a"), QUrl(QStringLiteral("http://pictures.example/a")));
    // Only http and https addresses with a host may be fetched, which keeps an account's picture
    // field from naming local files, resources or inline data. The list's type is spelled out
    // because string literals and nullptr don't deduce to one type.
    for (const char* refused : std::initializer_list<const char*>{"file:///etc/passwd", "data:image/png;base64,iVBORw0KGgo=", "qrc:/symbol.png",
                                "javascript:alert(1)", "/relative.png", "https://", "not a url", "", nullptr})
        EXPECT_FALSE(picture(refused)) << (refused ? refused : "none");

    Me lower;
    lower.email = QStringLiteral("ann@example.com");
    // An empty name gives no initial, so the one from the email is used instead.
    lower.name = QString();
    EXPECT_EQ(Avatar::initial(lower), QStringLiteral("A"));
    lower.name = QString::fromUtf8("émile");
    // Capitals follow Unicode, so "émile" gives "É" and not a bare "E" or the small letter.
    EXPECT_EQ(Avatar::initial(lower), QString::fromUtf8("É"));

    AccountFixture f;
    // The picture is drawn and encoded in memory, so the test needs no image file.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    f.fake.on(QStringLiteral("GET"), QStringLiteral("/a.png"), FakeTransport::Answer::ok(png));
    f.fake.on(QStringLiteral("GET"), QStringLiteral("/gone.png"), FakeTransport::Answer::status(404));
    f.signIn(me({{"picture", "https://pictures.example/gone.png"}}));
    Avatar avatar(f.store);
    avatar.setMe(*f.store.me());
    // One request comes from the sign-in and one from the avatar. The count rises when a request
    // is sent, so the events must settle before the failed answer can have had its effect.
    runUntil([&] { return f.fake.requests().size() == 2; });
    settleEvents();
    EXPECT_FALSE(avatar.hasPicture());  // the initial stays
    EXPECT_EQ(avatar.shownInitial(), QStringLiteral("A"));

    Me withPicture = *f.store.me();
    withPicture.picture = QStringLiteral("https://pictures.example/a.png");
    // A new address has to start a new fetch, even after the last one failed.
    avatar.setMe(withPicture);
    runUntil([&] { return avatar.hasPicture(); });
    // The sign-in's own request comes first and is skipped, as it may carry the token. Pictures
    // can lie on any host, and the header would hand the token to it.
    for (const auto& request : f.fake.requests().mid(1))
        EXPECT_FALSE(request.header("Authorization")) << request.rawUrl.toStdString();
}

TEST(SettingsWindowTest, SignOutWarnsOnlyAboutUnsentChanges)
{
    WindowFixture f;
    f.signIn();
    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/logout"), FakeTransport::Answer::status(204));
    SignOutButton& button = *f.open().accountPane()->signOutButton();
    EXPECT_EQ(SignOutButton::unsentMessage(3),
              QStringLiteral("Unsent changes: 3. They will stay on this device. Sign in to the same account to resume."));

    // One unsent change is enough to bring up the question. The first ID is the change's own and
    // the second is its task's.
    const Store::Pending change{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("PATCH"), QByteArray(R"({"done":true})")};
    f.store.setPending({change});
    QTest::mouseClick(&button, Qt::LeftButton);
    // The dialog is open but doesn't block, so the click returns and the test can go on working
    // with it.
    QMessageBox* dialog = button.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Sign out with unsent changes?"));
    EXPECT_TRUE(dialog->informativeText().startsWith(QStringLiteral("Unsent changes: 1.")));
    // It follows the count while open, its message in lines of a readable length, not in a column
    // as narrow as its title.
    f.store.setPending({change, {QUuid::createUuid(), change.task, change.method, change.body}});
    EXPECT_TRUE(dialog->informativeText().startsWith(QStringLiteral("Unsent changes: 2.")));
    settleEvents();
    // This is the name Qt gives the label inside QMessageBox. It isn't public interface, so the
    // assertion stops the test if the label can't be found.
    const QLabel* message = dialog->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(message, nullptr);
    // At most two lines: one more than the message on a single line.
    EXPECT_LE(message->height(), message->heightForWidth(10000) + message->fontMetrics().lineSpacing());
    f.store.setPending({change});
    QTest::keyClick(dialog, Qt::Key_Escape);
    settleEvents();
    // Escape answers no: the session and the unsent change both stay.
    EXPECT_TRUE(f.store.token());
    EXPECT_EQ(f.store.pending().size(), 1);

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_NE(button.dialog(), nullptr);
    QTest::mouseClick(button.dialog()->findChild<QPushButton*>(QStringLiteral("confirmSignOut")), Qt::LeftButton);
    // The token is gone as soon as the click returns, without waiting for the server to answer the
    // logout.
    EXPECT_FALSE(f.store.token());

    f.signIn();
    // Cleared because unsent changes stay on the device after signing out and would bring the
    // question up again.
    f.store.setPending({});
    QTest::mouseClick(f.window->accountPane()->signOutButton(), Qt::LeftButton);
    EXPECT_EQ(f.window->accountPane()->signOutButton()->dialog(), nullptr);
    EXPECT_FALSE(f.store.token());
    // The logout requests go out in the background. Both sign-outs must send one, with or without
    // the question, and each match adds 1 to the count.
    runUntil([&] {
        qsizetype logouts = 0;
        for (const auto& request : f.fake.requests())
            logouts += request.path() == QStringLiteral("/auth/logout");
        return logouts == 2;
    });
}

TEST(SettingsWindowTest, DeleteAccountEndsTheSessionOnlyWhenTheServerAgreed)
{
    WindowFixture f;
    f.signIn();
    AccountPane& pane = *f.open().accountPane();
    // The server refuses first. Its detail "database is busy" is shown as a sentence, with a
    // capital and a full stop.
    f.fake.on(QStringLiteral("DELETE"), QStringLiteral("/me"), FakeTransport::Answer::detail(500, QStringLiteral("database is busy")));
    QTest::mouseClick(pane.deleteButton(), Qt::LeftButton);
    ASSERT_NE(pane.deleteDialog(), nullptr);
    EXPECT_EQ(pane.deleteDialog()->informativeText(), QStringLiteral("Your tasks, lists and tokens are deleted for good."));
    QTest::mouseClick(pane.deleteDialog()->findChild<QPushButton*>(QStringLiteral("confirmDeleteAccount")), Qt::LeftButton);
    runUntil([&] { return f.store.message().has_value(); });
    EXPECT_EQ(f.store.message(), QStringLiteral("Database is busy."));
    // The account still exists after a refusal, so the user must stay signed in.
    EXPECT_TRUE(f.store.token());

    // Cleared so that the last check sees just what the second attempt leaves behind.
    f.store.setMessage(std::nullopt);
    f.fake.on(QStringLiteral("DELETE"), QStringLiteral("/me"), FakeTransport::Answer::status(204));
    const Store::Pending change{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("PATCH"), QByteArray(R"({"done":true})")};
    f.store.setPending({change});
    // Taken while the session lasts, so that the check below looks at the folder this account
    // used.
    const QString folder = f.store.disk().dir();
    QTest::mouseClick(pane.deleteButton(), Qt::LeftButton);
    QTest::mouseClick(pane.deleteDialog()->findChild<QPushButton*>(QStringLiteral("confirmDeleteAccount")), Qt::LeftButton);
    // Unlike signing out, the token stays until the server has answered, so the test has to wait
    // for it.
    runUntil([&] { return !f.store.token(); });
    // Discarded, unsent changes and all.
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_FALSE(f.store.message());
}

TEST(SettingsWindowTest, GeneralTabSwitchesTheThemeBothWays)
{
    WindowFixture f;
    QAbstractButton& toggle = *f.open().generalView()->darkThemeToggle();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggle.text(), QStringLiteral("Dark Theme"));
    // The click must reach the store, and the change made in the store afterwards must come back
    // to the toggle.
    toggle.click();
    EXPECT_TRUE(f.store.darkTheme());
    f.store.setDarkTheme(false);
    EXPECT_FALSE(toggle.isChecked());
}

TEST(SettingsWindowTest, AgentTabShowsAndCopiesTheServerAddressAsStored)
{
    const std::pair<QString, QString> cases[] = {
        {"https://tasks.example", "https://tasks.example/mcp"},
        {" https://tasks.example/ ", " https://tasks.example/ /mcp"},
        {"", "/mcp"},
    };
    for (const auto& [server, address] : cases)
        EXPECT_EQ(AgentView::agentAddress(server), address) << server.toStdString();

    WindowFixture f;
    AgentView& agent = *f.open().agentView();
    EXPECT_EQ(agent.addressLabel()->text(), QStringLiteral("https://tasks.example/mcp"));
    f.store.setServer(QStringLiteral("http://127.0.0.1:8765/"));
    EXPECT_EQ(agent.addressLabel()->text(), QStringLiteral("http://127.0.0.1:8765//mcp"));
    EXPECT_EQ(agent.copyButton()->text(), QStringLiteral("Copy URL"));
    // A known text is put there first, so the check can't pass on something left from before.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    agent.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:8765//mcp"));
    EXPECT_EQ(agent.copyButton()->text(), QStringLiteral("Copied"));
}

TEST(SettingsWindowTest, AboutTabShowsTheVersionAndLinksToTheWebsite)
{
    // A missing value is left out of the map instead of being stored as empty, which is the case
    // that shows "?".
    const auto info = [](std::optional<QString> version, std::optional<QString> build) {
        AppInfo values;
        if (version)
            values.values.insert(QString(AppInfo::ShortVersion), *version);
        if (build)
            values.values.insert(QString(AppInfo::Version), *build);
        return values;
    };
    EXPECT_EQ(appVersion(info(QStringLiteral("1.4"), QStringLiteral("27"))), QStringLiteral("1.4 (27)"));
    EXPECT_EQ(appVersion(info(QStringLiteral("1.4"), std::nullopt)), QStringLiteral("1.4 (?)"));
    EXPECT_EQ(appVersion(info(std::nullopt, std::nullopt)), QStringLiteral("? (?)"));

    AppInfo site = info(QStringLiteral("0.1.0"), QStringLiteral("3"));
    // The address ends in a slash, and the page names must follow it without a second one.
    site.values.insert(QString(AppInfo::WebsiteURL), QStringLiteral("https://tessaline.example/"));
    EXPECT_EQ(aboutLinks(site),
              (QList<AboutLink>{{"Help & Support", QUrl("https://tessaline.example/support.html")},
                                {"Privacy Policy", QUrl("https://tessaline.example/privacy.html")},
                                {"Terms of Service", QUrl("https://tessaline.example/terms.html")}}));

    WindowFixture f(site);
    AboutPane& about = *f.open().aboutPane();
    EXPECT_EQ(about.versionLabel()->text(), QStringLiteral("Version 0.1.0 (3)"));
    std::optional<QUrl> opened;
    UrlOpener::ScopedHandler browser([&](const QUrl& url) {
        opened = url;
        return true;
    });
    // Asserted first, because the next line takes the second button by its index, which is the
    // privacy page.
    ASSERT_EQ(about.links()->linkButtons().size(), 3);
    about.links()->linkButtons()[1]->click();
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://tessaline.example/privacy.html")));

    // A build that names no website has nowhere to send them.
    AboutView nowhere(AppInfo{});
    // The buttons stay in place but are disabled, so a click can't try to open an empty address.
    for (QPushButton* button : nowhere.linkButtons())
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
}

}  // namespace

/*
 * Checks the sheet in which the user sets the server address and an optional access token. Two
 * static helpers, which clean an address and derive the settings page from it, are tested on
 * tables of input; the rest drives an open sheet through its fields and keys. What is typed stays
 * in the sheet until Connect, which stores the cleaned address and, if there is a token, tries it
 * with the server. The sheet deletes itself on closing, so the tests let events settle before they
 * look for it.
 */
#include "account/ServerSheet.h"

#include "AccountFixture.h"

#include "account/GroupedForm.h"
#include "platform/UrlOpener.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(ServerSheetTest, CleansTheAddress)
{
    const std::pair<QString, QString> cases[] = {
        {"  https://tasks.example/ ", "https://tasks.example"},
        {"https://tasks.example///", "https://tasks.example"},
        {"/tasks.example", "tasks.example"},
        {"\thttp://127.0.0.1:8765/api/", "http://127.0.0.1:8765/api"},
        {QString::fromUtf8("\u00a0https://tasks.example\u2003"), "https://tasks.example"},
        {"https://tasks.example/\n", "https://tasks.example/\n"},  // line breaks are not blanks
        {" / ", ""},
        {"", ""},
    };
    for (const auto& [typed, cleaned] : cases)
        EXPECT_EQ(ServerSheet::cleanAddress(typed), cleaned) << typed.toStdString();
}

TEST(ServerSheetTest, SettingsLinkOnlyForAWebAddressWithAHost)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {" https://tasks.example// ", "https://tasks.example/#/settings"},
        {"http://127.0.0.1:8765", "http://127.0.0.1:8765/#/settings"},
        {"https://tasks.example/sub/", "https://tasks.example/sub/#/settings"},
        {"HTTPS://tasks.example", std::nullopt},
        {"tasks.example", std::nullopt},
        {"ftp://tasks.example", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"https://", std::nullopt},
        {"https:tasks.example", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [typed, link] : cases) {
        const std::optional<QUrl> url = ServerSheet::settingsURL(typed);
        EXPECT_EQ(url.has_value(), link.has_value()) << typed.toStdString();
        // Both are checked again because a mismatch above is reported without stopping the test,
        // and reading an empty optional would be undefined.
        if (url && link) {
            EXPECT_EQ(url->toString(), *link) << typed.toStdString();
        }
    }
}

// The sheet is a child of the window, and both go before the AccountFixture base, so the store
// outlives them.
struct SheetFixture : AccountFixture {
    QWidget window;
    // Closing deletes the sheet, and this pointer then turns null instead of dangling.
    QPointer<ServerSheet> sheet;

    SheetFixture()
    {
        window.resize(600, 600);
        showActive(window);
        sheet = new ServerSheet(store, &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    }
    // Reads the label anew at each call. It needs an open sheet, since the pointer is null after
    // closing.
    QString footer() const { return sheet->tokenSection()->footer()->text(); }
};

TEST(ServerSheetTest, StartsFromTheStoresAddressAndKeepsTheTokenHidden)
{
    SheetFixture f;
    EXPECT_EQ(f.sheet->serverField()->text(), QStringLiteral("https://tasks.example"));
    EXPECT_TRUE(f.sheet->tokenField()->text().isEmpty());
    EXPECT_EQ(f.sheet->tokenField()->echoMode(), QLineEdit::Password);
    // The hint asks input methods not to remember what is typed, which hiding the characters alone
    // wouldn't do.
    EXPECT_TRUE(f.sheet->tokenField()->inputMethodHints() & Qt::ImhSensitiveData);
    EXPECT_TRUE(f.sheet->isModal());
    EXPECT_EQ(f.sheet->windowModality(), Qt::WindowModal);
}

TEST(ServerSheetTest, TheFooterFollowsTheAddressAndItsLinkOpensTheSettingsPage)
{
    SheetFixture f;
    std::optional<QUrl> opened;
    UrlOpener::ScopedHandler browser([&](const QUrl& url) {
        opened = url;
        return true;
    });
    EXPECT_TRUE(f.footer().contains(QStringLiteral("Make one on the web: Settings → Developer → Create token")));
    f.sheet->serverField()->selectAll();
    // Typing replaces the selected address. Without a scheme there is no settings page to link to,
    // so the footer falls back to plain directions.
    QTest::keyClicks(f.sheet->serverField(), QStringLiteral("tasks.example"));
    EXPECT_EQ(f.footer(), QStringLiteral("Web → Settings → Developer → Create token"));
    f.sheet->serverField()->setText(QStringLiteral(" https://other.example/ "));
    EXPECT_TRUE(f.footer().contains(QStringLiteral("Make one on the web")));
    // The signal carries just "#", yet the right page opens: the address comes from the field at
    // the moment of the click, not from the link.
    Q_EMIT f.sheet->tokenSection()->footer()->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://other.example/#/settings")));
}

TEST(ServerSheetTest, ConnectWithoutATokenStoresTheAddressAndCloses)
{
    SheetFixture f;
    f.sheet->serverField()->setText(QStringLiteral(" https://new.example/ "));
    // A token of nothing but blanks counts as none, so Connect has nothing to try and sends no
    // request.
    f.sheet->tokenField()->setText(QStringLiteral("  \t"));
    QTest::mouseClick(f.sheet->connectButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(f.store.server(), QStringLiteral("https://new.example"));
    EXPECT_TRUE(f.fake.requests().isEmpty());
    EXPECT_FALSE(f.store.message());
    EXPECT_TRUE(f.sheet.isNull());
}

TEST(ServerSheetTest, ARefusedTokenBecomesTheMessageOnceTheAttemptIsOver)
{
    SheetFixture f;
    // The held answer keeps the attempt running until release(), so the test can look at the sheet
    // in between.
    f.fake.on(QStringLiteral("GET"), QStringLiteral("/me"), FakeTransport::Answer::detail(401, QStringLiteral("Invalid token")).held());
    f.sheet->serverField()->setText(QStringLiteral("https://other.example"));
    f.sheet->tokenField()->setText(QStringLiteral(" nope "));
    QTest::keyClick(f.sheet->tokenField(), Qt::Key_Return);  // the default button
    runUntil([&] { return !f.fake.held().isEmpty(); });
    // The blanks around the token are gone, as they would otherwise end up in the header.
    EXPECT_EQ(f.fake.requests().first().header("Authorization"), QByteArray("Bearer nope"));
    EXPECT_FALSE(f.sheet.isNull());  // open while the attempt runs
    f.fake.release(f.fake.held().first());
    runUntil([&] { return f.store.message().has_value(); });
    EXPECT_EQ(f.store.message(), QStringLiteral("Invalid token (401)"));
    settleEvents();
    EXPECT_TRUE(f.sheet.isNull());
    // The refused token isn't kept, but the address is, so the next attempt starts from the server
    // just entered.
    EXPECT_EQ(f.store.server(), QStringLiteral("https://other.example"));
    EXPECT_FALSE(f.store.token());
}

TEST(ServerSheetTest, CancelChangesNothing)
{
    SheetFixture f;
    f.sheet->serverField()->setText(QStringLiteral("https://elsewhere.example"));
    f.sheet->tokenField()->setText(QStringLiteral("secret"));
    // Escape rejects the dialog, and neither edited field may reach the store.
    QTest::keyClick(f.sheet, Qt::Key_Escape);
    settleEvents();
    EXPECT_TRUE(f.sheet.isNull());
    EXPECT_EQ(f.store.server(), QStringLiteral("https://tasks.example"));
    EXPECT_TRUE(f.fake.requests().isEmpty());
}

}  // namespace

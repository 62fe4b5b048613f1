#include "account/LoginView.h"

#include "support/FakeTransport.h"
#include "support/RunTask.h"

#include "platform/Keychain.h"
#include "store/Store.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(LoginViewTest, CleansTheAddress)
{
    const std::pair<QString, QString> cases[] = {
        {"  https://tasks.example/ ", "https://tasks.example"},
        {"https://tasks.example///", "https://tasks.example"},
        {"/tasks.example", "tasks.example"},
        {"\thttp://127.0.0.1:8765/api/", "http://127.0.0.1:8765/api"},
        {" / ", ""},
        {"", ""},
    };
    for (const auto& [typed, cleaned] : cases)
        EXPECT_EQ(cleanServerAddress(typed), cleaned) << typed.toStdString();
}

struct LoginFixture {
    QTemporaryDir temp;
    FakeTransport fake;
    Store store{Disk(temp.path() + "/data"), Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()}};
    LoginView view{store};

    LoginFixture()
    {
        store.setServer(QStringLiteral("https://old.example"));
        store.setTransport(fake.transport());
    }
};

TEST(LoginViewTest, StartsFromTheStoresAddressAndStoresItWithoutAToken)
{
    LoginFixture f;
    LoginView view(f.store);
    EXPECT_EQ(view.serverField()->text(), QStringLiteral("https://old.example"));
    EXPECT_EQ(view.tokenField()->echoMode(), QLineEdit::Password);
    view.serverField()->setText(QStringLiteral(" https://new.example/ "));
    view.tokenField()->setText(QStringLiteral("  \t"));
    view.connectButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.store.server(), QStringLiteral("https://new.example"));
    EXPECT_TRUE(f.fake.requests().isEmpty());
    EXPECT_FALSE(f.store.message());
}

TEST(LoginViewTest, ARefusedTokenBecomesTheMessageAndIsGone)
{
    LoginFixture f;
    f.fake.on("GET", "/me", FakeTransport::Answer::detail(401, "Invalid token"));
    f.view.tokenField()->setText(QStringLiteral(" nope "));
    f.view.connectButton()->click();
    runUntil([&] { return f.store.message().has_value(); });
    EXPECT_EQ(f.store.message(), QStringLiteral("Invalid token (401)"));
    EXPECT_TRUE(f.view.tokenField()->text().isEmpty());
    EXPECT_EQ(f.fake.requests().first().header("Authorization"), QByteArray("Bearer nope"));
    EXPECT_FALSE(f.store.token());
}

} // namespace

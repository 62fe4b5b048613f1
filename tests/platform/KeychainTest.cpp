#include "platform/AppInfo.h"
#include "platform/Keychain.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <gio/gio.h>

namespace {

const QString token = QStringLiteral("token");

struct QueryCase {
    const char* name;
    std::optional<QString> group;
    std::optional<QString> expectedGroup;
};

void PrintTo(const QueryCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeychainQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(KeychainQuery, TheGroupIsUsedOnlyWhenItIsNotAnUnexpandedVariable)
{
    QMap<QString, QString> expected{{QStringLiteral("service"), QStringLiteral("dev.quorvan.tessaline")},
                                    {QStringLiteral("account"), token}};
    if (GetParam().expectedGroup)
        expected.insert(QStringLiteral("group"), *GetParam().expectedGroup);
    EXPECT_EQ(keychainQuery(token, GetParam().group), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keychain, KeychainQuery,
    ::testing::Values(QueryCase{"NoGroup", std::nullopt, std::nullopt},
                      QueryCase{"UnexpandedVariable", QStringLiteral("$(AppIdentifierPrefix)dev.quorvan.tessaline"), std::nullopt},
                      QueryCase{"Text", QStringLiteral("ABCDE12345.dev.quorvan.tessaline"),
                                QStringLiteral("ABCDE12345.dev.quorvan.tessaline")},
                      QueryCase{"DollarWithoutParenthesis", QStringLiteral("$HOME"), QStringLiteral("$HOME")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Keychain, KeychainGroupComesFromTheApplicationInformation)
{
    EXPECT_EQ(keychainGroup(AppInfo{}), std::nullopt);
    EXPECT_EQ(keychainGroup(AppInfo{{{QStringLiteral("KeychainGroup"), QStringLiteral("G.dev")}}}),
              std::optional<QString>(QStringLiteral("G.dev")));
}

struct DefaultServerCase {
    const char* name;
    std::optional<QByteArray> stored;
    std::optional<QString> serverURL;
    QString expected;
};

void PrintTo(const DefaultServerCase& c, std::ostream* out)
{
    *out << c.name;
}

class DefaultServer : public ::testing::TestWithParam<DefaultServerCase> {};

TEST_P(DefaultServer, StoredTextElseServerURLUnchangedElseEmpty)
{
    MemoryKeychain keychain;
    if (GetParam().stored)
        keychain.items.insert(QStringLiteral("server"), *GetParam().stored);
    AppInfo info;
    if (GetParam().serverURL)
        info.values.insert(QStringLiteral("ServerURL"), *GetParam().serverURL);
    EXPECT_EQ(defaultServer(keychain, info), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keychain, DefaultServer,
    ::testing::Values(
        DefaultServerCase{"Stored", QByteArray("https://mine.example"), QStringLiteral("https://default.example"),
                          QStringLiteral("https://mine.example")},
        DefaultServerCase{"NothingStored", std::nullopt, QStringLiteral("  not a url  "), QStringLiteral("  not a url  ")},
        DefaultServerCase{"StoredNotUtf8", QByteArray("\xff", 1), QStringLiteral("https://default.example"),
                          QStringLiteral("https://default.example")},
        DefaultServerCase{"Neither", std::nullopt, std::nullopt, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Keychain, WriteTextStoresUtf8AndEmptyOrNoneRemoves)
{
    MemoryKeychain keychain;
    keychain.writeText(token, QStringLiteral("ä1"));
    EXPECT_EQ(keychain.read(token), std::optional<QByteArray>(QByteArray("\xc3\xa4"
                                                                         "1")));
    keychain.writeText(token, QString());
    EXPECT_EQ(keychain.read(token), std::nullopt);
    keychain.writeText(token, QStringLiteral("x"));
    keychain.writeText(token, std::nullopt);
    EXPECT_EQ(keychain.read(token), std::nullopt);
}

TEST(AppInfo, EveryKeyOfTheBuildIsThereUnlessLeftEmpty)
{
    const AppInfo info = AppInfo::current();
    EXPECT_TRUE(info.value(AppInfo::ShortVersion).has_value());
    EXPECT_TRUE(info.value(AppInfo::Version).has_value());
    for (const QString& value : info.values)
        EXPECT_FALSE(value.isEmpty());
    EXPECT_EQ(AppInfo{}.value(AppInfo::ServerURL), std::nullopt);
}

// The real Secret Service. It runs only inside the private D-Bus session with its own unlocked
// keyring that scripts/test starts, so that no test ever writes to a user's own keyring; its items
// use a group of their own and are removed again.
class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("TESSALINE_PRIVATE_KEYRING") != QStringLiteral("1"))
            GTEST_SKIP() << "runs only in the private keyring session of scripts/test";
        if (!keychain.reachable())
            GTEST_SKIP() << "no Secret Service owns org.freedesktop.secrets on the session bus";
        live = true;
    }
    void TearDown() override
    {
        if (live) {
            keychain.write(token, std::nullopt);
            keychain.write(QStringLiteral("darkTheme"), std::nullopt);
        }
    }

    // How many items the Secret Service holds for the setting, asked over D-Bus itself (libsecret's
    // own search makes item proxies, which leak inside GIO).
    int itemCount(const QString& account)
    {
        const QMap<QString, QString> query = keychainQuery(account, group);
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        for (auto it = query.begin(); it != query.end(); ++it)
            g_variant_builder_add(&attributes, "{ss}", it.key().toUtf8().constData(), it.value().toUtf8().constData());
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        g_clear_error(&error);
        if (!bus)
            return -1;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
            g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_clear_error(&error);
        g_object_unref(bus);
        if (!reply)
            return -1;
        GVariant* unlocked = g_variant_get_child_value(reply, 0);
        GVariant* locked = g_variant_get_child_value(reply, 1);
        const int count = int(g_variant_n_children(unlocked) + g_variant_n_children(locked));
        g_variant_unref(unlocked);
        g_variant_unref(locked);
        g_variant_unref(reply);
        return count;
    }

    bool live = false;
    QString group = QStringLiteral("tessaline-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SecretServiceKeychain keychain{group};
};

TEST_F(SecretServiceTest, WritesReadBackAndReplaceTheOneItem)
{
    keychain.writeText(token, QStringLiteral("first"));
    keychain.writeText(token, QStringLiteral("second"));

    EXPECT_EQ(keychain.read(token), std::optional<QByteArray>(QByteArray("second")));
    EXPECT_EQ(itemCount(token), 1);
}

TEST_F(SecretServiceTest, BytesThatAreNotTextSurviveAndEmptyRemoves)
{
    const QByteArray bytes("\xff\x00\xfe", 3);
    keychain.write(token, bytes);
    EXPECT_EQ(keychain.read(token), std::optional<QByteArray>(bytes));

    keychain.write(token, QByteArray());
    EXPECT_EQ(keychain.read(token), std::nullopt);
    EXPECT_EQ(itemCount(token), 0);
}

TEST_F(SecretServiceTest, AnotherGroupSeesNothingAndTheDarkThemeItemIsOne)
{
    keychain.writeText(QStringLiteral("darkTheme"), QStringLiteral("1"));
    SecretServiceKeychain other(QStringLiteral("tessaline-test-other-") + QUuid::createUuid().toString(QUuid::WithoutBraces));

    EXPECT_EQ(keychain.read(QStringLiteral("darkTheme")), std::optional<QByteArray>(QByteArray("1")));
    EXPECT_EQ(other.read(QStringLiteral("darkTheme")), std::nullopt);
    EXPECT_EQ(keychain.read(token), std::nullopt);
}

// Without a Secret Service (a plain test run outside scripts/test), reads give none and writes do
// nothing rather than failing or waiting.
TEST(SecretServiceAbsent, ReadsGiveNoneAndWritesDoNothing)
{
    SecretServiceKeychain keychain{QStringLiteral("tessaline-test-absent")};
    if (keychain.reachable())
        GTEST_SKIP() << "a Secret Service is running here";
    keychain.writeText(token, QStringLiteral("x"));
    EXPECT_EQ(keychain.read(token), std::nullopt);
}

}  // namespace

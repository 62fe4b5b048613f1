/*
 * Checks how settings become keychain entries and come back, first with plain functions and an
 * in-memory keychain, then against a real Secret Service over D-Bus. The service tests store items
 * either through the keychain class or directly through libsecret, then read them back and look at
 * the raw items with D-Bus calls, so that the class under test is not its own only witness. A
 * random group is part of the attributes that items are searched by, which keeps one test's items
 * apart from another's. The fixture's setup decides whether the service may be touched at all, and
 * its teardown follows that decision. In the read-ahead tests the order matters: items are stored,
 * a collection is locked if needed, the item paths are noted, and only then does a keychain
 * prefetch, read and write back.
 */
#include "platform/AppInfo.h"
#include "platform/Keychain.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <gio/gio.h>
// For encoding a secret in libsecret's own session, as gnome-keyring's own interface takes it.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

namespace {

const QString token = QStringLiteral("token");

// A case where expectedGroup is nullopt demands that the group attribute is missing from the
// query, which is not the same as an attribute with empty text.
struct QueryCase {
    const char* name;
    std::optional<QString> group;
    std::optional<QString> expectedGroup;
};

// GoogleTest finds this by argument-dependent lookup and uses it when it prints a parameter;
// without it the parameter would be shown as raw bytes.
void PrintTo(const QueryCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeychainQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(KeychainQuery, TheGroupIsUsedOnlyWhenItIsNotAnUnexpandedVariable)
{
    // The whole map is compared, so an attribute too many fails the test just as a missing one
    // does.
    QMap<QString, QString> expected{{QStringLiteral("service"), QStringLiteral("dev.quorvan.tessaline")},
                                    {QStringLiteral("account"), token}};
    if (GetParam().expectedGroup)
        expected.insert(QStringLiteral("group"), *GetParam().expectedGroup);
    EXPECT_EQ(keychainQuery(token, GetParam().group), expected);
}

// "$(AppIdentifierPrefix)dev.quorvan.tessaline" must give a query of two attributes, service and
// account. "$HOME" must give three: a dollar sign alone does not mark an unexpanded variable, and
// the text is passed on as it stands.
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
    // With no values at all the group is nullopt rather than empty text, so a caller can tell "no
    // group" from a group.
    EXPECT_EQ(keychainGroup(AppInfo{}), std::nullopt);
    EXPECT_EQ(keychainGroup(AppInfo{{{QStringLiteral("KeychainGroup"), QStringLiteral("G.dev")}}}),
              std::optional<QString>(QStringLiteral("G.dev")));
}

// The stored value is bytes and not text, so that a case can hold something that does not decode.
// An input of nullopt means its key is not inserted at all.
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
    // The items are filled in directly instead of through a write, so the bytes of a case reach
    // defaultServer unaltered.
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
    // The two characters become three bytes, c3 a4 31. The literal is split after \xa4 because a
    // hex escape takes in every hex digit that follows, so "\xa41" would be read as one escape
    // that does not fit a char.
    EXPECT_EQ(keychain.read(token), std::optional<QByteArray>(QByteArray("\xc3\xa4"
                                                                         "1")));
    keychain.writeText(token, QString());
    EXPECT_EQ(keychain.read(token), std::nullopt);
    // A value is stored again first, so that the write of nullopt has an item to remove; otherwise
    // the earlier removal alone would make the last check pass.
    keychain.writeText(token, QStringLiteral("x"));
    keychain.writeText(token, std::nullopt);
    EXPECT_EQ(keychain.read(token), std::nullopt);
}

TEST(AppInfo, EveryKeyOfTheBuildIsThereUnlessLeftEmpty)
{
    const AppInfo info = AppInfo::current();
    EXPECT_TRUE(info.value(AppInfo::ShortVersion).has_value());
    EXPECT_TRUE(info.value(AppInfo::Version).has_value());
    // A key left empty by the build has to be absent from the map, so that value() gives nullopt
    // for it and callers need no second check for empty text.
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
        // The environment is checked before the keychain is asked anything. GTEST_SKIP returns
        // from SetUp, so live turns true only when both conditions hold.
        if (qEnvironmentVariable("TESSALINE_PRIVATE_KEYRING") != QStringLiteral("1"))
            GTEST_SKIP() << "runs only in the private keyring session of scripts/test";
        if (!keychain.reachable())
            GTEST_SKIP() << "no Secret Service owns org.freedesktop.secrets on the session bus";
        live = true;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp has skipped the test. Without this check the
        // removals below would go to whatever keyring the user's session has.
        if (live) {
            keychain.write(token, std::nullopt);
            keychain.write(QStringLiteral("darkTheme"), std::nullopt);
            keychain.write(QStringLiteral("server"), std::nullopt);
        }
    }

    // A call to the Secret Service over D-Bus itself (libsecret's own search makes item proxies,
    // which leak inside GIO); null when it fails.
    static GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters,
                          const GVariantType* replyType)
    {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        g_clear_error(&error);
        if (!bus)
            return nullptr;
        // A reply of another type than replyType counts as a failure and gives null, as does no
        // answer within 5000 ms. The caller owns the reply and has to unref it; the unref of the
        // bus below gives up only this function's reference to the shared connection.
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method,
                                                      parameters, replyType, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_clear_error(&error);
        g_object_unref(bus);
        return reply;
    }

    // The object paths of the items the Secret Service holds for the setting.
    QList<QByteArray> itemPaths(const QString& account)
    {
        // The search uses the same attributes the keychain looks items up by. The service also
        // matches items that carry more attributes than were asked for, so one with an extra
        // attribute is found and counted here too.
        const QMap<QString, QString> query = keychainQuery(account, group);
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        for (auto it = query.begin(); it != query.end(); ++it)
            g_variant_builder_add(&attributes, "{ss}", it.key().toUtf8().constData(), it.value().toUtf8().constData());
        GVariant* reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
                               g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"));
        QList<QByteArray> paths;
        if (!reply)
            return paths;
        // SearchItems answers with two lists, the unlocked items and then the locked ones. Both
        // are read, so a locked item counts as existing although its secret cannot be read.
        for (gsize list = 0; list < 2; ++list) {
            GVariant* found = g_variant_get_child_value(reply, list);
            for (gsize i = 0; i < g_variant_n_children(found); ++i) {
                const gchar* path = nullptr;
                // "&o" lends a pointer into the variant instead of copying the text, so the path
                // must be copied into the QByteArray before found is released.
                g_variant_get_child(found, i, "&o", &path);
                paths.append(QByteArray(path));
            }
            g_variant_unref(found);
        }
        g_variant_unref(reply);
        return paths;
    }

    int itemCount(const QString& account)
    {
        return int(itemPaths(account).size());
    }

    // The label and the attributes of an item.
    QPair<QString, QMap<QString, QString>> itemLabelAndAttributes(const QByteArray& path)
    {
        QPair<QString, QMap<QString, QString>> result;
        GVariant* reply = call(path.constData(), "org.freedesktop.DBus.Properties", "GetAll",
                               g_variant_new("(s)", "org.freedesktop.Secret.Item"), G_VARIANT_TYPE("(a{sv})"));
        // A failed call gives an empty label and no attributes, which then shows up as a mismatch
        // in the comparing test.
        if (!reply)
            return result;
        GVariant* properties = g_variant_get_child_value(reply, 0);
        // The lookup gives null when the property is missing or has another type, so either leaves
        // the label empty.
        if (GVariant* label = g_variant_lookup_value(properties, "Label", G_VARIANT_TYPE_STRING)) {
            result.first = QString::fromUtf8(g_variant_get_string(label, nullptr));
            g_variant_unref(label);
        }
        if (GVariant* attributes = g_variant_lookup_value(properties, "Attributes", G_VARIANT_TYPE("a{ss}"))) {
            GVariantIter iter;
            g_variant_iter_init(&iter, attributes);
            const gchar* key = nullptr;
            const gchar* value = nullptr;
            while (g_variant_iter_next(&iter, "{&s&s}", &key, &value))
                result.second.insert(QString::fromUtf8(key), QString::fromUtf8(value));
            g_variant_unref(attributes);
        }
        g_variant_unref(properties);
        g_variant_unref(reply);
        return result;
    }

    // Stores an item for the setting as another program might: under its own label, with an extra
    // attribute, or in the session collection instead of the default one.
    void storeForeignItem(const QString& account, const QByteArray& bytes, const char* label, bool extraAttribute,
                          const char* collection)
    {
        storeItem(account, group, bytes, label, extraAttribute, collection);
    }

    static void storeItem(const QString& account, const QString& itemGroup, const QByteArray& bytes, const char* label,
                          bool extraAttribute, const char* collection)
    {
        // libsecret checks the attributes against the schema, so "extra" has to be listed although
        // only some items carry it. With SECRET_SCHEMA_NONE the schema's name is stored as well,
        // as the attribute xdg:schema, and the entry with a null name ends the list.
        static const SecretSchema schema = {
            "dev.quorvan.tessaline.Setting",
            SECRET_SCHEMA_NONE,
            {
                {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                {"group", SECRET_SCHEMA_ATTRIBUTE_STRING},
                {"extra", SECRET_SCHEMA_ATTRIBUTE_STRING},
                {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
            },
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        };
        QMap<QString, QString> query = keychainQuery(account, itemGroup);
        if (extraAttribute)
            query.insert(QStringLiteral("extra"), QStringLiteral("1"));
        // The hash table is made without copy or free functions and holds bare pointers into these
        // byte arrays. The list therefore has to outlive the table and stay unchanged while the
        // table is in use. Keys sit at even positions, each with its value right after it.
        QList<QByteArray> strings;
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        for (auto it = query.begin(); it != query.end(); ++it) {
            strings.append(it.key().toUtf8());
            strings.append(it.value().toUtf8());
        }
        for (qsizetype i = 0; i < strings.size(); i += 2)
            g_hash_table_insert(attributes, strings[i].data(), strings[i + 1].data());
        // The length is given explicitly, so bytes after a zero byte are stored too.
        SecretValue* value = secret_value_new(bytes.constData(), gssize(bytes.size()), "text/plain");
        GError* error = nullptr;
        secret_password_storev_binary_sync(&schema, attributes, collection, label, value, nullptr, &error);
        // The message has to be read before the error is cleared. An EXPECT, unlike an ASSERT,
        // lets the function go on to release the value and the table.
        EXPECT_EQ(error, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
    }

    bool live = false;
    // Members are initialized in the order they are declared, so the group has to stand before the
    // keychain that is built from it. The UUID makes the group different for each test, so
    // leftovers of an aborted run are not found by a later one.
    QString group = QStringLiteral("tessaline-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SecretServiceKeychain keychain{group};
};

TEST_F(SecretServiceTest, WritesReadBackAndReplaceTheOneItem)
{
    keychain.writeText(token, QStringLiteral("first"));
    keychain.writeText(token, QStringLiteral("second"));

    EXPECT_EQ(keychain.read(token), std::optional<QByteArray>(QByteArray("second")));
    // The read alone would also succeed if the first item were still there beside the second; the
    // count shows that it was replaced.
    EXPECT_EQ(itemCount(token), 1);
}

TEST_F(SecretServiceTest, BytesThatAreNotTextSurviveAndEmptyRemoves)
{
    // The length of 3 is needed because of the zero byte in the middle: without it the array would
    // end after the first byte. 0xff and 0xfe do not occur in UTF-8, so passing the value through
    // text would damage it.
    const QByteArray bytes("\xff\x00\xfe", 3);
    keychain.write(token, bytes);
    EXPECT_EQ(keychain.read(token), std::optional<QByteArray>(bytes));

    keychain.write(token, QByteArray());
    EXPECT_EQ(keychain.read(token), std::nullopt);
    // A read of nullopt could also come from an item that was left behind; the count shows that
    // nothing remains.
    EXPECT_EQ(itemCount(token), 0);
}

TEST_F(SecretServiceTest, AnotherGroupSeesNothingAndTheDarkThemeItemIsOne)
{
    keychain.writeText(QStringLiteral("darkTheme"), QStringLiteral("1"));
    // Only the group differs between the two keychains, so the other one finding nothing shows
    // that the group takes part in the lookup. The last read below does the same for the account:
    // the group matches, but only darkTheme was stored in it.
    SecretServiceKeychain other(QStringLiteral("tessaline-test-other-") + QUuid::createUuid().toString(QUuid::WithoutBraces));

    EXPECT_EQ(keychain.read(QStringLiteral("darkTheme")), std::optional<QByteArray>(QByteArray("1")));
    EXPECT_EQ(other.read(QStringLiteral("darkTheme")), std::nullopt);
    EXPECT_EQ(keychain.read(token), std::nullopt);
}

// A keychain that read its settings ahead, as the application's does while it starts, writes back
// what it read: the setting then stands exactly as a write leaves it, one item with our label and
// attributes in the default collection, whatever the item was like before. Only an item that
// already stood so is left in place.
struct WriteBackCase {
    const char* name;
    const char* label;
    bool extraAttribute;
    const char* collection;
    bool keptInPlace;
};

void PrintTo(const WriteBackCase& c, std::ostream* out)
{
    *out << c.name;
}

// The parameter comes in through WithParamInterface because SecretServiceTest already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class SecretServiceWriteBack : public SecretServiceTest, public ::testing::WithParamInterface<WriteBackCase> {};

TEST_P(SecretServiceWriteBack, LeavesTheOneItemAWriteLeaves)
{
    const WriteBackCase& c = GetParam();
    storeForeignItem(token, "tok", c.label, c.extraAttribute, c.collection);
    const QList<QByteArray> before = itemPaths(token);
    // The comparison of paths further down means something only if the foreign item was really
    // stored and is found by the search.
    ASSERT_EQ(before.size(), 1);

    {
        // The inner scope destroys this keychain before the items are looked at, so whatever it
        // does up to its end is included in the result. One of the two settings read ahead has no
        // item, and it must still read as nullopt.
        SecretServiceKeychain ahead{group};
        ahead.prefetch({QStringLiteral("server"), token});
        EXPECT_EQ(ahead.read(QStringLiteral("server")), std::nullopt);
        EXPECT_EQ(ahead.read(token), std::optional<QByteArray>(QByteArray("tok")));
        ahead.write(token, QByteArray("tok"));
    }

    const QList<QByteArray> after = itemPaths(token);
    // This has to be an ASSERT, since first() below must not be called on an empty list.
    ASSERT_EQ(after.size(), 1);
    // With one item before and one after, a different object path means that the old item is gone
    // and another took its place.
    EXPECT_EQ(after == before, c.keptInPlace);
    // The attributes are compared as a whole, so an "extra" left over from the foreign item would
    // fail the test. Only xdg:schema comes on top of the query, added by libsecret.
    QMap<QString, QString> attributes = keychainQuery(token, group);
    attributes.insert(QStringLiteral("xdg:schema"), QStringLiteral("dev.quorvan.tessaline.Setting"));
    EXPECT_EQ(itemLabelAndAttributes(after.first()), qMakePair(QStringLiteral("Tessaline token"), attributes));
    EXPECT_EQ(keychain.read(token), std::optional<QByteArray>(QByteArray("tok")));
}

// The first case stores just what a write would, so its item may stay. Each of the others departs
// from it in one respect, the label, the attributes or the collection, and that alone has to be
// enough for the item to be replaced.
INSTANTIATE_TEST_SUITE_P(
    Keychain, SecretServiceWriteBack,
    ::testing::Values(WriteBackCase{"AsWritten", "Tessaline token", false, SECRET_COLLECTION_DEFAULT, true},
                      WriteBackCase{"OtherLabel", "Someone's token", false, SECRET_COLLECTION_DEFAULT, false},
                      WriteBackCase{"ExtraAttribute", "Tessaline token", true, SECRET_COLLECTION_DEFAULT, false},
                      WriteBackCase{"SessionCollection", "Tessaline token", false, SECRET_COLLECTION_SESSION, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Where an item is kept: the default collection, the session collection, or a collection of its
// own that is locked.
enum class Place { Default, Session, Locked };

// An item of a setting as any program may have stored it.
struct StoredItem {
    // The account is converted as Latin-1 when the item is stored. The defaults below describe an
    // item as a write leaves it, so a case names only what is different.
    const char* account;
    QByteArray bytes;
    const char* label = nullptr;  // none: the label a write gives it
    Place place = Place::Default;
    bool otherGroup = false;
    bool extraAttribute = false;
};

// What the keychain holds; what reading the token gives (one of these bytes, or none when there
// are none); and whether writing back what was read leaves the token's items as they were, which
// only a token that stands as a write leaves it may (or one with no item to replace). Whatever else
// the keychain holds, each setting read ahead is what reading it alone gives.
struct ReadAheadCase {
    const char* name;
    std::vector<StoredItem> items;
    QList<QByteArray> tokenIsOneOf;
    bool writeBackKeepsItems;
};

void PrintTo(const ReadAheadCase& c, std::ostream* out)
{
    *out << c.name;
}

class SecretServiceReadAhead : public SecretServiceTest, public ::testing::WithParamInterface<ReadAheadCase> {
protected:
    void store(const StoredItem& item)
    {
        // The other group is derived from the random one and so is just as unique. The fixture's
        // teardown does not reach it; the test removes the token from it at its end.
        const QString itemGroup = item.otherGroup ? group + QStringLiteral("-other") : group;
        QByteArray collection = item.place == Place::Session ? QByteArray(SECRET_COLLECTION_SESSION)
                                                             : QByteArray(SECRET_COLLECTION_DEFAULT);
        // The collection is made for the first item that needs it and shared by later ones. It is
        // still open at this point, because locking waits until all items of the case are stored.
        if (item.place == Place::Locked) {
            if (lockedCollection.isEmpty())
                lockedCollection = createCollection();
            collection = lockedCollection;
        }
        // For the account "token" the default label is "Tessaline token", the one the write-back
        // test expects of a written item. Any other label makes the item count as foreign.
        const QByteArray label = item.label ? QByteArray(item.label) : "Tessaline " + QByteArray(item.account);
        storeItem(QString::fromLatin1(item.account), itemGroup, item.bytes, label.constData(), item.extraAttribute,
                  collection.constData());
    }

    // A collection of its own, made without a prompt through gnome-keyring's own interface; empty
    // when the Secret Service has none.
    QByteArray createCollection()
    {
        GError* error = nullptr;
        // The password has to be encoded in a session agreed with the service, so one is opened
        // here. A length of -1 below takes the password up to its terminating zero.
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        g_clear_error(&error);
        if (!service)
            return {};
        SecretValue* password = secret_value_new("password", -1, "text/plain");
        GVariant* master = secret_service_encode_dbus_secret(service, password);
        secret_value_unref(password);
        g_object_unref(service);
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                              g_variant_new_string("Tessaline test"));
        // "@(oayays)" puts the encoded secret into the arguments as the finished variant it
        // already is, instead of building it from single values.
        GVariant* reply = call("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                               "CreateWithMasterPassword", g_variant_new("(a{sv}@(oayays))", &properties, master),
                               G_VARIANT_TYPE("(o)"));
        if (!reply)
            return {};
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        const QByteArray collection(path);
        g_variant_unref(reply);
        return collection;
    }

    bool lock(const QByteArray& collection)
    {
        // A prompt to unlock it again has no display to show on, whatever the run's own is: it
        // fails at once instead of waiting for an answer.
        GVariantBuilder environment;
        g_variant_builder_init(&environment, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&environment, "{ss}", "DISPLAY", "");
        g_variant_builder_add(&environment, "{ss}", "WAYLAND_DISPLAY", "");
        // The bus hands these variables to the services it starts from now on, so the update has
        // to come before anything can ask for an unlock.
        GVariant* updated = callBus("UpdateActivationEnvironment", g_variant_new("(a{ss})", &environment));
        if (!updated)
            return false;
        g_variant_unref(updated);
        GVariantBuilder objects;
        g_variant_builder_init(&objects, G_VARIANT_TYPE("ao"));
        g_variant_builder_add(&objects, "o", collection.constData());
        GVariant* reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                               g_variant_new("(ao)", &objects), G_VARIANT_TYPE("(aoo)"));
        if (!reply)
            return false;
        const gchar* prompt = nullptr;
        g_variant_get_child(reply, 1, "&o", &prompt);
        // Lock answers with the objects it locked and the path of a prompt, where "/" means that
        // no prompt is needed. With any other path the collection is not locked yet, and since the
        // prompt is not run, that counts as a failure. The path is borrowed from the reply and has
        // to be compared before the unref.
        const bool locked = qstrcmp(prompt, "/") == 0;
        g_variant_unref(reply);
        return locked;
    }

    static GVariant* callBus(const char* method, GVariant* parameters)
    {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        g_clear_error(&error);
        if (!bus)
            return nullptr;
        // No reply type is given, so any answer is accepted; a non-null reply only says that the
        // call succeeded. The caller has to unref it.
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", method, parameters, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_clear_error(&error);
        g_object_unref(bus);
        return reply;
    }

    // Empty means that no item of the case asked for a locked place, and the test then skips
    // locking. GoogleTest builds a new fixture object for each test, so no path carries over.
    QByteArray lockedCollection;
};

TEST_P(SecretServiceReadAhead, GivesWhatEachSettingReadAloneGives)
{
    const ReadAheadCase& c = GetParam();
    for (const StoredItem& item : c.items)
        store(item);
    // Locking comes after the storing, which needs the collection open, and before the paths are
    // noted, so that the state before and after is compared under the same lock.
    if (!lockedCollection.isEmpty() && !lock(lockedCollection))
        GTEST_SKIP() << "this Secret Service locks no collection of ours without a prompt";
    const QList<QByteArray> before = itemPaths(token);
    const QStringList settings{QStringLiteral("server"), QStringLiteral("darkTheme"), token};

    std::optional<QByteArray> tokenRead;
    {
        SecretServiceKeychain ahead{group};
        ahead.prefetch(settings);
        for (const QString& setting : settings) {
            // Each setting is read just once from this keychain, because a second read would go to
            // the service instead of giving the value read ahead. The fresh keychain below has no
            // prefetch and serves as the measure; with two matching items either value will do,
            // but both ways must choose the same.
            const std::optional<QByteArray> read = ahead.read(setting);
            SecretServiceKeychain alone{group};
            EXPECT_EQ(read, alone.read(setting)) << setting.toStdString();
            if (setting == token)
                tokenRead = read;
        }
        // When nothing could be read this writes nullopt, which asks for a removal. An item that
        // is there but locked has to survive that.
        ahead.write(token, tokenRead);
    }

    if (c.tokenIsOneOf.isEmpty())
        EXPECT_EQ(tokenRead, std::nullopt);
    else
        EXPECT_TRUE(tokenRead && c.tokenIsOneOf.contains(*tokenRead));
    // The paths include locked items. In the case OnlyLocked the token reads as nullopt, yet its
    // one path must be there before and after; in OnlyInAnotherGroup both lists are empty and
    // therefore equal.
    EXPECT_EQ(itemPaths(token) == before, c.writeBackKeepsItems);

    // A locked item cannot be removed without a prompt; the keyring goes with the run.
    SecretServiceKeychain{group + QStringLiteral("-other")}.write(token, std::nullopt);
}

// In BesideOtherSettingsAndGroups the token has one item of its own group that stands as written,
// so it is kept whatever else is stored. LockedBesideUnlocked reads "tok" from the open item, but
// the token has two items, so writing back must change them.
INSTANTIATE_TEST_SUITE_P(
    Keychain, SecretServiceReadAhead,
    ::testing::Values(
        ReadAheadCase{"OneItemAsWritten", {{.account = "token", .bytes = "tok"}}, {"tok"}, true},
        ReadAheadCase{"BesideOtherSettingsAndGroups",
                      {{.account = "token", .bytes = "theirs", .otherGroup = true},
                       {.account = "server", .bytes = "https://mine.example"},
                       {.account = "darkTheme", .bytes = "1", .place = Place::Session},
                       {.account = "token", .bytes = "tok"}},
                      {"tok"},
                      true},
        // A store replaces an item of the same attributes; the second one has one more.
        ReadAheadCase{"TwoItems",
                      {{.account = "token", .bytes = "one"}, {.account = "token", .bytes = "two", .extraAttribute = true}},
                      {"one", "two"},
                      false},
        ReadAheadCase{"ExtraAttribute", {{.account = "token", .bytes = "tok", .extraAttribute = true}}, {"tok"}, false},
        ReadAheadCase{"OtherLabel", {{.account = "token", .bytes = "tok", .label = "Someone's token"}}, {"tok"}, false},
        ReadAheadCase{"OutsideTheDefaultCollection", {{.account = "token", .bytes = "tok", .place = Place::Session}},
                      {"tok"},
                      false},
        ReadAheadCase{"OnlyInAnotherGroup", {{.account = "token", .bytes = "theirs", .otherGroup = true}}, {}, true},
        // The lookup of an item that is locked asks to unlock it; here the prompt cannot show.
        ReadAheadCase{"OnlyLocked",
                      {{.account = "token", .bytes = "hidden", .place = Place::Locked},
                       {.account = "server", .bytes = "https://mine.example"}},
                      {},
                      true},
        ReadAheadCase{"LockedBesideUnlocked",
                      {{.account = "token", .bytes = "hidden", .place = Place::Locked},
                       {.account = "token", .bytes = "tok"}},
                      {"tok"},
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// After the values read ahead, writes and reads are the keychain's as ever: other bytes replace
// the item, none removes it, and a second read sees a change made meanwhile by someone else.
TEST_F(SecretServiceTest, AfterReadingAheadWritesAndLaterReadsGoToTheService)
{
    keychain.writeText(token, QStringLiteral("tok"));
    keychain.writeText(QStringLiteral("darkTheme"), QStringLiteral("1"));

    // Two keychains work on the same group: this one reads ahead, while the fixture's plays the
    // other program that changes items behind its back.
    SecretServiceKeychain ahead{group};
    ahead.prefetch({token, QStringLiteral("darkTheme")});
    EXPECT_EQ(ahead.read(token), std::optional<QByteArray>(QByteArray("tok")));
    keychain.writeText(token, QStringLiteral("changed elsewhere"));
    EXPECT_EQ(ahead.read(token), std::optional<QByteArray>(QByteArray("changed elsewhere")));
    // These are the bytes that were read ahead, but the service holds "changed elsewhere" by now.
    // A write skipped because it matches the value read ahead would leave that text in place,
    // which the read through the other keychain would show.
    ahead.writeText(token, QStringLiteral("tok"));
    EXPECT_EQ(keychain.read(token), std::optional<QByteArray>(QByteArray("tok")));
    EXPECT_EQ(itemCount(token), 1);

    // This setting was read ahead but not read since, so the removal has to reach the service even
    // while a prefetched value is still waiting.
    ahead.write(QStringLiteral("darkTheme"), std::nullopt);
    EXPECT_EQ(keychain.read(QStringLiteral("darkTheme")), std::nullopt);
    EXPECT_EQ(itemCount(QStringLiteral("darkTheme")), 0);
}

// Without a Secret Service (a plain test run outside scripts/test), reads give none and writes do
// nothing rather than failing or waiting.
TEST(SecretServiceAbsent, ReadsGiveNoneAndWritesDoNothing)
{
    // The shared fixture is not used, since it skips just when no service is there. A fixed group
    // name is enough because nothing gets stored.
    SecretServiceKeychain keychain{QStringLiteral("tessaline-test-absent")};
    if (keychain.reachable())
        GTEST_SKIP() << "a Secret Service is running here";
    keychain.writeText(token, QStringLiteral("x"));
    EXPECT_EQ(keychain.read(token), std::nullopt);

    SecretServiceKeychain ahead{QStringLiteral("tessaline-test-absent")};
    // Reading ahead must also come to nothing quietly: the read that follows gives nullopt, and
    // the keychain still reports that no service can be reached.
    ahead.prefetch({token});
    EXPECT_EQ(ahead.read(token), std::nullopt);
    EXPECT_FALSE(ahead.reachable());
}

}  // namespace

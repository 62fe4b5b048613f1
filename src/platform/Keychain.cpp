#include "platform/Keychain.h"

#include "platform/AppInfo.h"
#include "platform/BusNames.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <memory>

void Keychain::writeText(const QString& account, const std::optional<QString>& text)
{
    if (!text) {
        write(account, std::nullopt);
        return;
    }
    write(account, text->toUtf8());
}

std::optional<QString> keychainGroup(const AppInfo& info)
{
    return info.value(AppInfo::KeychainGroup);
}

std::optional<QString> utf8Text(const std::optional<QByteArray>& bytes)
{
    if (!bytes || !bytes->isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

QString defaultServer(Keychain& keychain, const AppInfo& info)
{
    if (const std::optional<QString> stored = utf8Text(keychain.read(QStringLiteral("server"))))
        return *stored;
    return info.value(AppInfo::ServerURL).value_or(QString());
}

QMap<QString, QString> keychainQuery(const QString& account, const std::optional<QString>& group)
{
    QMap<QString, QString> query;
    query.insert(QStringLiteral("service"), QString::fromLatin1(keychainService));
    query.insert(QStringLiteral("account"), account);
    if (group && !group->startsWith(QStringLiteral("$(")))
        query.insert(QStringLiteral("group"), *group);
    return query;
}

namespace {

const SecretSchema* settingSchema()
{
    static const SecretSchema schema = {
        "dev.quorvan.tessaline.Setting",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"group", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// The attributes as libsecret takes them; the table points into the byte arrays it keeps.
class Attributes {
public:
    explicit Attributes(const QMap<QString, QString>& query)
        : m_table(g_hash_table_new(g_str_hash, g_str_equal), g_hash_table_unref)
    {
        for (auto it = query.begin(); it != query.end(); ++it) {
            m_bytes.push_back(it.key().toUtf8());
            m_bytes.push_back(it.value().toUtf8());
        }
        for (qsizetype i = 0; i < m_bytes.size(); i += 2)
            g_hash_table_insert(m_table.get(), m_bytes[i].data(), m_bytes[i + 1].data());
    }

    GHashTable* table() const { return m_table.get(); }

private:
    QList<QByteArray> m_bytes;
    std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> m_table;
};

// The content type a write gives the secret of a setting.
constexpr char secretContentType[] = "text/plain";

struct Secret {
    QByteArray bytes;
    QByteArray contentType;
};

std::optional<Secret> lookupSecret(const QMap<QString, QString>& query)
{
    const Attributes attributes(query);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(settingSchema(), attributes.table(), nullptr, &error);
    g_clear_error(&error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    Secret secret{QByteArray(data, qsizetype(length)), QByteArray(secret_value_get_content_type(value))};
    secret_value_unref(value);
    return secret;
}

using Variant = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

// A call to the Secret Service's own D-Bus interface; null when it fails.
Variant callSecretService(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                          GVariant* parameters, const GVariantType* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, parameters,
                                                  replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
    g_clear_error(&error);
    return Variant(reply, g_variant_unref);
}

QMap<QString, QString> stringDictionary(GVariant* dictionary)
{
    QMap<QString, QString> map;
    GVariantIter iter;
    g_variant_iter_init(&iter, dictionary);
    const gchar* key = nullptr;
    const gchar* value = nullptr;
    while (g_variant_iter_next(&iter, "{&s&s}", &key, &value))
        map.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return map;
}

// The label a write gives the item of a setting.
QByteArray itemLabel(const QString& account)
{
    return QStringLiteral("Tessaline %1").arg(account).toUtf8();
}

// True when exactly one item of the Secret Service matches the attributes and it stands as a write
// of the setting would leave it: in the default collection, unlocked, with these attributes alone
// and the label of the setting. Asked over D-Bus itself, since libsecret tells neither how many
// items a lookup matched nor where the one it took lives.
bool oneItemAsWritten(const QMap<QString, QString>& attributes, const QByteArray& label)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!bus)
        return false;
    const std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> owned(bus, g_object_unref);

    GVariantBuilder query;
    g_variant_builder_init(&query, G_VARIANT_TYPE("a{ss}"));
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        g_variant_builder_add(&query, "{ss}", it.key().toUtf8().constData(), it.value().toUtf8().constData());
    const Variant found = callSecretService(bus, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                            "SearchItems", g_variant_new("(a{ss})", &query), G_VARIANT_TYPE("(aoao)"));
    if (!found)
        return false;
    const Variant unlocked(g_variant_get_child_value(found.get(), 0), g_variant_unref);
    const Variant locked(g_variant_get_child_value(found.get(), 1), g_variant_unref);
    if (g_variant_n_children(unlocked.get()) != 1 || g_variant_n_children(locked.get()) != 0)
        return false;
    const gchar* item = nullptr;
    g_variant_get_child(unlocked.get(), 0, "&o", &item);
    const QByteArray itemPath(item);

    const Variant alias = callSecretService(bus, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                            "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"));
    if (!alias)
        return false;
    const gchar* collection = nullptr;
    g_variant_get(alias.get(), "(&o)", &collection);
    if (!itemPath.startsWith(QByteArray(collection) + '/'))
        return false;

    const Variant properties = callSecretService(bus, itemPath.constData(), "org.freedesktop.DBus.Properties", "GetAll",
                                                 g_variant_new("(s)", "org.freedesktop.Secret.Item"),
                                                 G_VARIANT_TYPE("(a{sv})"));
    if (!properties)
        return false;
    const Variant dictionary(g_variant_get_child_value(properties.get(), 0), g_variant_unref);
    const Variant itemLabelValue(g_variant_lookup_value(dictionary.get(), "Label", G_VARIANT_TYPE_STRING), g_variant_unref);
    const Variant itemAttributes(g_variant_lookup_value(dictionary.get(), "Attributes", G_VARIANT_TYPE("a{ss}")),
                                 g_variant_unref);
    return itemLabelValue && itemAttributes && label == g_variant_get_string(itemLabelValue.get(), nullptr)
        && stringDictionary(itemAttributes.get()) == attributes;
}

bool secretServiceOwnsItsName()
{
    return sessionBusNameHasOwner("org.freedesktop.secrets");
}

}  // namespace

SecretServiceKeychain::SecretServiceKeychain(std::optional<QString> group) : m_group(std::move(group)) {}

SecretServiceKeychain::~SecretServiceKeychain()
{
    awaitPrefetch();
}

void SecretServiceKeychain::prefetch(const QStringList& accounts)
{
    m_prefetch = std::thread([this, accounts] {
        if (!serviceReachable())
            return;
        // How the items stand is asked on a second thread, its round trips to the service
        // overlapping those of the lookups.
        QHash<QString, bool> asWritten;
        std::thread items([this, &accounts, &asWritten] {
            for (const QString& account : accounts) {
                QMap<QString, QString> attributes = keychainQuery(account, m_group);
                attributes.insert(QStringLiteral("xdg:schema"), QString::fromLatin1(settingSchema()->name));
                asWritten.insert(account, oneItemAsWritten(attributes, itemLabel(account)));
            }
        });
        for (const QString& account : accounts)
            m_found.insert(account, find(account));
        items.join();
        for (auto found = m_found.begin(); found != m_found.end(); ++found)
            found->asWritten = found->asWritten && asWritten.value(found.key());
    });
}

void SecretServiceKeychain::awaitPrefetch()
{
    if (m_prefetch.joinable())
        m_prefetch.join();
}

bool SecretServiceKeychain::reachable()
{
    awaitPrefetch();
    return serviceReachable();
}

bool SecretServiceKeychain::serviceReachable()
{
    // Asked once: a bus without a Secret Service would otherwise cost a failed round trip, and an
    // activatable but absent one could start a keyring that waits for a password prompt.
    if (!m_reachable)
        m_reachable = secretServiceOwnsItsName();
    return *m_reachable;
}

std::optional<QByteArray> SecretServiceKeychain::read(const QString& account)
{
    awaitPrefetch();
    const auto found = m_found.find(account);
    if (found != m_found.end()) {
        if (!found->read) {
            found->read = true;
            return found->bytes;
        }
        // Read again, the setting may have changed since: what the prefetch found no longer counts.
        m_found.erase(found);
    }
    return lookup(account);
}

SecretServiceKeychain::Found SecretServiceKeychain::find(const QString& account)
{
    Found found;
    if (!serviceReachable())
        return found;
    const std::optional<Secret> secret = lookupSecret(keychainQuery(account, m_group));
    if (!secret)
        return found;
    found.bytes = secret->bytes;
    // As a write leaves it so far as the secret goes; the item itself is asked apart.
    found.asWritten = !secret->bytes.isEmpty() && secret->contentType == secretContentType;
    return found;
}

std::optional<QByteArray> SecretServiceKeychain::lookup(const QString& account)
{
    if (!serviceReachable())
        return std::nullopt;
    if (std::optional<Secret> secret = lookupSecret(keychainQuery(account, m_group)))
        return std::move(secret->bytes);
    return std::nullopt;
}

void SecretServiceKeychain::write(const QString& account, const std::optional<QByteArray>& bytes)
{
    awaitPrefetch();
    if (const auto found = m_found.constFind(account); found != m_found.cend()) {
        const bool unchanged = found->asWritten && found->bytes == bytes;
        m_found.erase(found);
        if (unchanged)
            return;
    }
    if (!reachable())
        return;
    const Attributes attributes(keychainQuery(account, m_group));
    GError* error = nullptr;
    secret_password_clearv_sync(settingSchema(), attributes.table(), nullptr, &error);
    g_clear_error(&error);
    if (!bytes || bytes->isEmpty())
        return;
    SecretValue* value = secret_value_new(bytes->constData(), gssize(bytes->size()), secretContentType);
    const QByteArray label = itemLabel(account);
    secret_password_storev_binary_sync(settingSchema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                                       label.constData(), value, nullptr, &error);
    g_clear_error(&error);
    secret_value_unref(value);
}

std::optional<QByteArray> MemoryKeychain::read(const QString& account)
{
    reads.push_back(account);
    const auto found = items.constFind(account);
    if (found == items.constEnd())
        return std::nullopt;
    return *found;
}

void MemoryKeychain::write(const QString& account, const std::optional<QByteArray>& bytes)
{
    writes.push_back({account, bytes});
    items.remove(account);
    if (bytes && !bytes->isEmpty())
        items.insert(account, *bytes);
}

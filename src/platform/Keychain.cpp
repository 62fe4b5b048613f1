#include "platform/Keychain.h"

#include "platform/AppInfo.h"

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

bool secretServiceOwnsItsName()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        2000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace

SecretServiceKeychain::SecretServiceKeychain(std::optional<QString> group) : m_group(std::move(group)) {}

bool SecretServiceKeychain::reachable()
{
    // Asked once: a bus without a Secret Service would otherwise cost a failed round trip, and an
    // activatable but absent one could start a keyring that waits for a password prompt.
    if (!m_reachable)
        m_reachable = secretServiceOwnsItsName();
    return *m_reachable;
}

std::optional<QByteArray> SecretServiceKeychain::read(const QString& account)
{
    if (!reachable())
        return std::nullopt;
    const Attributes attributes(keychainQuery(account, m_group));
    GError* error = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(settingSchema(), attributes.table(), nullptr, &error);
    g_clear_error(&error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    QByteArray bytes(data, qsizetype(length));
    secret_value_unref(value);
    return bytes;
}

void SecretServiceKeychain::write(const QString& account, const std::optional<QByteArray>& bytes)
{
    if (!reachable())
        return;
    const Attributes attributes(keychainQuery(account, m_group));
    GError* error = nullptr;
    secret_password_clearv_sync(settingSchema(), attributes.table(), nullptr, &error);
    g_clear_error(&error);
    if (!bytes || bytes->isEmpty())
        return;
    SecretValue* value = secret_value_new(bytes->constData(), gssize(bytes->size()), "text/plain");
    const QByteArray label = QStringLiteral("Tessaline %1").arg(account).toUtf8();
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

#include "platform/Keychain.h"

#include "platform/AppInfo.h"
#include "platform/BusNames.h"

#include <gio/gio.h>
// For the calls that take items by their object paths: the secrets of several come in one round trip.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <list>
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

std::optional<QByteArray> lookupSecret(const QMap<QString, QString>& query)
{
    const Attributes attributes(query);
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

using Variant = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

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

// The attributes a write gives the item of a setting: the query and the schema's name, which
// libsecret adds to every item it stores and every search it makes with the schema.
QMap<QString, QString> writtenAttributes(const QMap<QString, QString>& query)
{
    QMap<QString, QString> attributes = query;
    attributes.insert(QStringLiteral("xdg:schema"), QString::fromLatin1(settingSchema()->name));
    return attributes;
}

GVariant* attributeDictionary(const QMap<QString, QString>& attributes)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        g_variant_builder_add(&builder, "{ss}", it.key().toUtf8().constData(), it.value().toUtf8().constData());
    return g_variant_builder_end(&builder);
}

QList<QByteArray> objectPaths(GVariant* paths)
{
    QList<QByteArray> list;
    GVariantIter iter;
    g_variant_iter_init(&iter, paths);
    const gchar* path = nullptr;
    while (g_variant_iter_next(&iter, "&o", &path))
        list.append(QByteArray(path));
    return list;
}

// The items a search of the Secret Service found, in its order: the unlocked ones, then the locked.
struct SearchResult {
    QList<QByteArray> unlocked;
    QList<QByteArray> locked;
};

SearchResult searchResult(GVariant* reply)
{
    const Variant unlocked(g_variant_get_child_value(reply, 0), g_variant_unref);
    const Variant locked(g_variant_get_child_value(reply, 1), g_variant_unref);
    return {objectPaths(unlocked.get()), objectPaths(locked.get())};
}

// True when the item stands as a write of the setting leaves it: in the default collection, with
// these attributes alone and the label of the setting. Its secret is judged apart.
bool itemAsWritten(const QByteArray& itemPath, const QByteArray& defaultCollection, GVariant* properties,
                   const QMap<QString, QString>& attributes, const QByteArray& label)
{
    if (defaultCollection.isEmpty() || !itemPath.startsWith(defaultCollection + '/'))
        return false;
    const Variant dictionary(g_variant_get_child_value(properties, 0), g_variant_unref);
    const Variant itemLabelValue(g_variant_lookup_value(dictionary.get(), "Label", G_VARIANT_TYPE_STRING), g_variant_unref);
    const Variant itemAttributes(g_variant_lookup_value(dictionary.get(), "Attributes", G_VARIANT_TYPE("a{ss}")),
                                 g_variant_unref);
    return itemLabelValue && itemAttributes && label == g_variant_get_string(itemLabelValue.get(), nullptr)
        && stringDictionary(itemAttributes.get()) == attributes;
}

// The result of an asynchronous call made on this thread. It is delivered to the main context
// that was the thread's default then, and waited for on this thread; while it waits, the results
// of the other calls pending there come in too, so that calls that do not depend on each other
// share their round trips.
class Pending {
public:
    Pending() : m_context(g_main_context_ref_thread_default()) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending()
    {
        // The result would otherwise be delivered to an object no longer there.
        result();
        g_object_unref(m_result);
        g_main_context_unref(m_context);
    }

    // The callback to give the call, with this as its data.
    static void deliver(GObject*, GAsyncResult* result, gpointer self)
    {
        static_cast<Pending*>(self)->m_result = G_ASYNC_RESULT(g_object_ref(result));
    }

    GAsyncResult* result()
    {
        while (!m_result)
            g_main_context_iteration(m_context, TRUE);
        return m_result;
    }

private:
    GMainContext* m_context;
    GAsyncResult* m_result = nullptr;
};

// A call to the Secret Service, sent at once and answered later.
class PendingCall {
public:
    PendingCall(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                GVariant* parameters, const GVariantType* replyType)
        : m_bus(bus)
    {
        g_dbus_connection_call(bus, "org.freedesktop.secrets", path, interface, method, parameters, replyType,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &Pending::deliver, &m_pending);
    }

    // The reply, taken once; null when the call failed.
    Variant reply()
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(m_bus, m_pending.result(), &error);
        g_clear_error(&error);
        return Variant(reply, g_variant_unref);
    }

private:
    GDBusConnection* m_bus;
    Pending m_pending;
};

// A main context of the thread's own for the replies of its pending calls, for as long as it lives.
class ThreadContext {
public:
    ThreadContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    ~ThreadContext()
    {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

private:
    GMainContext* m_context;
};

constexpr char secretServiceName[] = "org.freedesktop.secrets";

bool secretServiceOwnsItsName()
{
    return sessionBusNameHasOwner(secretServiceName);
}

}  // namespace

SecretServiceKeychain::SecretServiceKeychain(std::optional<QString> group) : m_group(std::move(group)) {}

SecretServiceKeychain::~SecretServiceKeychain()
{
    awaitPrefetch();
}

void SecretServiceKeychain::prefetch(const QStringList& accounts)
{
    m_prefetch = std::thread([this, accounts] { readAhead(accounts); });
}

// Most of the time goes to libsecret opening its encrypted session (a Diffie-Hellman exchange on
// both sides), so everything that does not need the session is asked before it and answered
// meanwhile: for each setting the search libsecret's lookup makes, and the default collection. The
// secrets of the items found then come in one call, beside the properties of each item that alone
// holds its setting. A setting whose only items are locked is looked up as ever (that lookup may
// ask to unlock them), and so is one whose search or secret failed.
void SecretServiceKeychain::readAhead(const QStringList& accounts)
{
    const ThreadContext context;
    GError* error = nullptr;
    // Held until libsecret holds it too: the last reference let go closes the connection, and
    // libsecret would then connect once more.
    const std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error), g_object_unref);
    g_clear_error(&error);
    m_reachable = busNameHasOwner(bus.get(), secretServiceName);
    if (!*m_reachable)
        return;

    QList<QMap<QString, QString>> attributes;
    std::list<PendingCall> searches;  // a list, since a pending call must stay where it is
    for (const QString& account : accounts) {
        attributes.append(writtenAttributes(keychainQuery(account, m_group)));
        searches.emplace_back(bus.get(), "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
                              g_variant_new("(@a{ss})", attributeDictionary(attributes.last())),
                              G_VARIANT_TYPE("(aoao)"));
    }
    PendingCall alias(bus.get(), "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                      g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"));

    Pending opened;
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, &Pending::deliver, &opened);

    // What each setting's search gave: the item libsecret's lookup would take, the first unlocked
    // one, and the properties of it when it is the setting's only item.
    struct Taken {
        bool lookUp = false;
        QByteArray path;
        std::unique_ptr<PendingCall> properties;
    };
    std::vector<Taken> taken(size_t(accounts.size()));
    auto search = searches.begin();
    for (Taken& item : taken) {
        const Variant reply = (search++)->reply();
        if (!reply) {
            item.lookUp = true;
            continue;
        }
        const SearchResult found = searchResult(reply.get());
        if (found.unlocked.isEmpty()) {
            item.lookUp = !found.locked.isEmpty();
            continue;
        }
        item.path = found.unlocked.first();
        if (found.unlocked.size() == 1 && found.locked.isEmpty())
            item.properties = std::make_unique<PendingCall>(
                bus.get(), item.path.constData(), "org.freedesktop.DBus.Properties", "GetAll",
                g_variant_new("(s)", "org.freedesktop.Secret.Item"), G_VARIANT_TYPE("(a{sv})"));
    }

    const std::unique_ptr<SecretService, decltype(&g_object_unref)> service(
        secret_service_get_finish(opened.result(), &error), g_object_unref);
    g_clear_error(&error);

    std::vector<const gchar*> paths;
    for (const Taken& item : taken)
        if (!item.path.isEmpty())
            paths.push_back(item.path.constData());
    paths.push_back(nullptr);
    GHashTable* secrets = nullptr;
    if (service && paths.size() > 1)
        secrets = secret_service_get_secrets_for_dbus_paths_sync(service.get(), paths.data(), nullptr, &error);
    g_clear_error(&error);
    const std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> ownedSecrets(secrets, g_hash_table_unref);

    QByteArray defaultCollection;
    if (const Variant reply = alias.reply()) {
        const gchar* path = nullptr;
        g_variant_get(reply.get(), "(&o)", &path);
        defaultCollection = path;
    }

    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const QString& account = accounts[i];
        Taken& item = taken[size_t(i)];
        Found found;
        if (item.path.isEmpty() && !item.lookUp) {
            m_found.insert(account, found);
            continue;
        }
        auto* value = secrets ? static_cast<SecretValue*>(g_hash_table_lookup(secrets, item.path.constData())) : nullptr;
        if (!value) {
            // How the item stands is not asked then: a write of the setting is never skipped.
            found.bytes = lookup(account);
            m_found.insert(account, found);
            continue;
        }
        gsize length = 0;
        const gchar* data = secret_value_get(value, &length);
        found.bytes = QByteArray(data, qsizetype(length));
        const Variant properties = item.properties ? item.properties->reply() : Variant(nullptr, g_variant_unref);
        found.asWritten = length > 0 && qstrcmp(secret_value_get_content_type(value), secretContentType) == 0
            && properties
            && itemAsWritten(item.path, defaultCollection, properties.get(), attributes[i], itemLabel(account));
        m_found.insert(account, found);
    }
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

std::optional<QByteArray> SecretServiceKeychain::lookup(const QString& account)
{
    if (!serviceReachable())
        return std::nullopt;
    return lookupSecret(keychainQuery(account, m_group));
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

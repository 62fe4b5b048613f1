#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <thread>

// Device settings that outlive the run in the desktop's secret store, one value per setting name
// ("server", "token", "darkTheme"). Every failure of the store is ignored: a read that fails is a
// missing setting and a failed write reports nothing.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The setting's bytes, or none.
    virtual std::optional<QByteArray> read(const QString& account) = 0;
    // Replaces the setting: every item of it goes first, so a failed add leaves it absent. None or
    // empty bytes only remove it.
    virtual void write(const QString& account, const std::optional<QByteArray>& bytes) = 0;
    // The text's UTF-8 bytes; none or empty text removes the setting.
    void writeText(const QString& account, const std::optional<QString>& text);
};

// The service attribute of every item.
inline constexpr char keychainService[] = "dev.quorvan.tessaline";

// The access group of the items: the application information's "KeychainGroup", when present.
struct AppInfo;
std::optional<QString> keychainGroup(const AppInfo& info);

// The bytes as text when they are valid UTF-8; none otherwise.
std::optional<QString> utf8Text(const std::optional<QByteArray>& bytes);

// The server address to start with: the "server" setting when it is valid UTF-8, else the
// application information's "ServerURL" as it stands, else the empty text.
QString defaultServer(Keychain& keychain, const AppInfo& info);

// The attributes that name the item of a setting: service, account, and the group when it holds
// text that does not begin with "$(" (an unexpanded build variable names no group).
QMap<QString, QString> keychainQuery(const QString& account, const std::optional<QString>& group);

// The freedesktop Secret Service, through libsecret's synchronous calls, in the default collection.
// Whether a Secret Service runs on the session bus is asked once; without one, reads give none and
// writes do nothing, at once. Nothing is ever kept in a file of our own instead.
class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(std::optional<QString> group);
    ~SecretServiceKeychain() override;

    // Starts reading the settings on a thread of its own, so that the round trips to the Secret
    // Service overlap with whatever the caller does meanwhile (the application's start). The first
    // read of each of them gives the value found then, waiting for it if need be. Until a setting
    // is first written, a write of exactly what its one item holds, as a write would leave it, is
    // skipped: it would change nothing. Called at most once, before any other use.
    void prefetch(const QStringList& accounts);

    std::optional<QByteArray> read(const QString& account) override;
    void write(const QString& account, const std::optional<QByteArray>& bytes) override;

    // True when a Secret Service owns its name on the session bus (asked on first use, then kept).
    bool reachable();

private:
    // What the prefetch found of one setting.
    struct Found {
        std::optional<QByteArray> bytes;
        bool read = false;  // its first read has taken the bytes
        bool asWritten = false;  // one item holds the bytes exactly as a write of them would leave it
    };
    void readAhead(const QStringList& accounts);
    void awaitPrefetch();
    bool serviceReachable();
    std::optional<QByteArray> lookup(const QString& account);

    std::optional<QString> m_group;
    std::optional<bool> m_reachable;
    std::thread m_prefetch;
    // Filled by the prefetch thread; read only after it has been joined.
    QHash<QString, Found> m_found;
};

// An in-memory keychain for tests; it also records every read and write in order.
class MemoryKeychain final : public Keychain {
public:
    std::optional<QByteArray> read(const QString& account) override;
    void write(const QString& account, const std::optional<QByteArray>& bytes) override;

    QMap<QString, QByteArray> items;
    QStringList reads;
    QList<QPair<QString, std::optional<QByteArray>>> writes;
};

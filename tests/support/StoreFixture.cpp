/*
 * Builds a Store over a keychain, a temporary folder and a fake transport that all outlive it, so
 * a restart replaces the Store alone and finds what the previous one left. The constructor goes
 * through restart() too, so first and later starts are set up alike.
 */
#include "StoreFixture.h"

#include "RunTask.h"

#include "platform/AppInfo.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

StoreFixture::StoreFixture(const QString& server)
    : m_server(server), m_keychain(std::make_shared<MemoryKeychain>())
{
    restart();
}

Store& StoreFixture::restart()
{
    // The old store must be gone before the new one opens the same files.
    m_store.reset();
    AppInfo info;
    info.values.insert(AppInfo::ServerURL, m_server);
    m_store = std::make_unique<Store>(std::nullopt, Store::Platform{m_keychain, info, m_temp.filePath(QStringLiteral("offline"))});
    m_store->setTransport(m_transport.transport());
    return *m_store;
}

Disk StoreFixture::root() const
{
    return Disk(m_temp.filePath(QStringLiteral("offline")));
}

Disk StoreFixture::accountFolder(qint64 accountId) const
{
    return accountDisk(m_store->server() + u'/' + QString::number(accountId), root());
}

QStringList StoreFixture::folders() const
{
    return QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

void StoreFixture::signIn(const QString& token, qint64 accountId)
{
    // Scripted before the sign-in starts, since a request that nothing answers fails the test.
    m_transport.on(QStringLiteral("GET"), QStringLiteral("/me"), FakeTransport::Answer::ok(meJson(accountId)));
    runTask(m_store->signIn(token));
}

QByteArray meJson(std::optional<qint64> accountId, const QString& email)
{
    QJsonObject me{{QStringLiteral("email"), email}, {QStringLiteral("tz"), QStringLiteral("Europe/Berlin")},
                   {QStringLiteral("week_start"), 1}};
    // Without an id the key is absent, not null.
    if (accountId)
        me.insert(QStringLiteral("account_id"), *accountId);
    return QJsonDocument(me).toJson(QJsonDocument::Compact);
}

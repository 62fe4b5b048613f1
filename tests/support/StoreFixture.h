#pragma once

#include "FakeTransport.h"

#include "platform/Keychain.h"
#include "store/Disk.h"
#include "store/Store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// A Store as the application makes it (token and server kept in the keychain, data in the "offline"
// folder and its account folders beside it), over an in-memory keychain, a temporary folder and a
// FakeTransport. restart() makes the next start of the application over the same keychain and files.
class StoreFixture {
public:
    explicit StoreFixture(const QString& server = QStringLiteral("https://tasks.example"));

    Store& store() { return *m_store; }
    Store& restart();

    MemoryKeychain& keychain() { return *m_keychain; }
    FakeTransport& transport() { return m_transport; }

    // The folder that holds "offline" and the account folders.
    QString folder() const { return m_temp.path(); }
    Disk root() const;
    // The data folder of an account on the store's current server.
    Disk accountFolder(qint64 accountId) const;
    // The names in folder(), sorted.
    QStringList folders() const;

    // Signs the store in with token, GET "/me" answering the account (its handler stays scripted).
    void signIn(const QString& token, qint64 accountId);

private:
    QTemporaryDir m_temp;
    QString m_server;
    std::shared_ptr<MemoryKeychain> m_keychain;
    FakeTransport m_transport;
    std::unique_ptr<Store> m_store;
};

// The body of a GET "/me" answer; the account id is left out when there is none.
QByteArray meJson(std::optional<qint64> accountId, const QString& email = QStringLiteral("ann@example.com"));

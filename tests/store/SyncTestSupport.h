#pragma once

#include "support/FakeTransport.h"
#include "support/RunTask.h"
#include "StoreTestSupport.h"

#include "api/RecordsJson.h"
#include "store/Store.h"
#include "store/StoreJson.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <memory>

// A signed-in store on a temporary folder that talks to a fake transport: the account is known,
// so a refresh goes straight to the queue.
struct SyncStore {
    QTemporaryDir temp;
    FakeTransport fake;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::unique_ptr<Store> store;

    SyncStore()
    {
        store = std::make_unique<Store>(
            Disk(dir()), Store::Platform{keychain, AppInfo{}, temp.path() + QStringLiteral("/unused")});
        store->setServer(QStringLiteral("https://tasks.example"));
        store->setTransport(fake.transport());
        store->setToken(QStringLiteral("tok"));
        Me me;
        me.accountId = 1;
        me.email = QStringLiteral("ada@example.com");
        me.tz = deviceZone();
        store->setMe(me);
    }

    // Lets requests still on their way come back before the store goes, so that no coroutine is
    // left waiting on a fake that no longer answers.
    ~SyncStore()
    {
        for (int round = 0; round < 100 && !fake.held().isEmpty(); ++round) {
            for (qsizetype index : fake.held())
                fake.release(index, FakeTransport::Answer::failure());
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }

    QString dir() const { return temp.path() + QStringLiteral("/data"); }
    Disk disk() const { return Disk(dir()); }

    QList<Store::Pending> pendingOnDisk() const
    {
        return disk().read<QList<Store::Pending>>(QStringLiteral("pending.json")).value_or(QList<Store::Pending>{});
    }
    std::optional<Store::Kept> keptOnDisk() const { return disk().read<Store::Kept>(QStringLiteral("kept.json")); }

    // "METHOD apiPath" of every request so far.
    QStringList sent() const
    {
        QStringList lines;
        for (const FakeTransport::Request& request : fake.requests())
            lines.append(request.method + u' ' + request.apiPath());
        return lines;
    }

    static QString deviceZone() { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); }
};

inline QString taskPath(const QString& name)
{
    return QStringLiteral("/tasks/") + uuidFor(name).toString(QUuid::WithoutBraces).toLower();
}

// A change named like changeNamed ("C1:T1"), with the method given.
inline Store::Pending changeOf(const QString& shape, const QString& method = QStringLiteral("PATCH"))
{
    Store::Pending change = changeNamed(shape);
    change.method = method;
    if (method == QLatin1String("DELETE"))
        change.body.reset();
    return change;
}

// A state the device's zone agrees with, so that applying it sends no time-zone update.
inline State syncState(qint64 rev, const QString& today = QStringLiteral("2024-05-01"), QList<TaskList> lists = {})
{
    State state = stateWithRev(rev);
    state.today = today;
    state.tz = SyncStore::deviceZone();
    state.lists = std::move(lists);
    return state;
}

inline QByteArray stateBody(const State& state)
{
    return json::encode(state);
}

inline QByteArray pageBody(const QStringList& tasks, std::optional<qint64> nextOffset = std::nullopt,
                           std::optional<qint64> rev = std::nullopt)
{
    QList<TaskItem> items;
    for (const QString& shape : tasks)
        items.append(taskNamed(shape));
    QByteArray body = "{\"tasks\":" + json::encode(items);
    if (nextOffset)
        body += ",\"next_offset\":" + QByteArray::number(*nextOffset);
    if (rev)
        body += ",\"rev\":" + QByteArray::number(*rev);
    return body + '}';
}

inline QByteArray pageOf(const QList<TaskItem>& items)
{
    return "{\"tasks\":" + json::encode(items) + '}';
}

// The titles of one cached view, in order.
inline QStringList titlesOf(const Store& store, const QString& key)
{
    QStringList titles;
    for (const TaskItem& task : store.views().value(key))
        titles.append(task.title);
    return titles;
}

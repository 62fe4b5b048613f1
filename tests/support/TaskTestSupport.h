#pragma once

#include "support/QtPrinters.h"

#include "api/Records.h"
#include "platform/Keychain.h"
#include "store/Disk.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

// Tasks named by short words; the same word always gives the same id.
inline QUuid taskId(const QString& name)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("0d6a8f52-3c1e-4f0b-8a51-7c2d9e4b1a60"));
    return QUuid::createUuidV5(space, name);
}

inline TaskItem task(const QString& name, bool done = false, std::optional<qint64> listId = std::nullopt)
{
    TaskItem item;
    item.id = taskId(name);
    item.title = name;
    item.done = done;
    item.listId = listId;
    return item;
}

// A Store on a temporary folder whose server address never forms a URL: task operations change
// its views and queue their changes as always, and every request fails at once, in the process.
struct QuietStore {
    QTemporaryDir temp;
    std::unique_ptr<Store> store;

    QuietStore()
    {
        store = std::make_unique<Store>(
            Disk(temp.path() + QStringLiteral("/data")),
            Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path() + QStringLiteral("/unused")});
        store->setServer(QStringLiteral("http://["));
    }

    ~QuietStore()
    {
        store.reset();
        QCoreApplication::processEvents();
    }
};

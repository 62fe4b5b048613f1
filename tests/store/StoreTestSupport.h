#pragma once

#include "store/Store.h"
#include "store/StoreJson.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

// Small fixture folders for the store's tests. Tasks and changes are named by short words; the
// same word always gives the same UUID, so a case can say "T1" on both sides of a merge.

using Files = QMap<QString, QByteArray>;

inline void PrintTo(const Files& files, std::ostream* out)
{
    *out << "{";
    for (auto it = files.begin(); it != files.end(); ++it)
        *out << "\n  " << it.key().toStdString() << ": " << it.value().toStdString();
    *out << "\n}";
}

inline QUuid uuidFor(const QString& name)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("6f1c2a2e-63a4-4c1b-9d4e-2f7a0b1c3d5e"));
    return QUuid::createUuidV5(space, name);
}

// "T1@src" is task T1 with the title "T1@src".
inline TaskItem taskNamed(const QString& shape)
{
    TaskItem task;
    task.id = uuidFor(shape.section(u'@', 0, 0));
    task.title = shape;
    return task;
}

// "C1:T1" is change C1 of task T1.
inline Store::Pending changeNamed(const QString& shape)
{
    return Store::Pending{uuidFor(shape.section(u':', 0, 0)), uuidFor(shape.section(u':', 1, 1)), QStringLiteral("PATCH"),
                          QByteArray(R"({"done":true})")};
}

inline State stateWithRev(qint64 rev)
{
    State state;
    state.rev = rev;
    state.now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    state.today = QStringLiteral("2024-05-01");
    state.tz = QStringLiteral("Europe/Berlin");
    return state;
}

using ViewSpec = QMap<QString, QStringList>;  // view key -> task specs in order

inline Store::Views viewsFrom(const ViewSpec& shape)
{
    Store::Views views;
    for (auto it = shape.begin(); it != shape.end(); ++it) {
        QList<TaskItem>& tasks = views[it.key()];
        for (const QString& task : it.value())
            tasks.push_back(taskNamed(task));
    }
    return views;
}

inline ViewSpec specOf(const Store::Views& views)
{
    ViewSpec shape;
    for (auto it = views.begin(); it != views.end(); ++it) {
        QStringList& titles = shape[it.key()];
        for (const TaskItem& task : it.value())
            titles.push_back(task.title);
    }
    return shape;
}

inline QByteArray keptJson(std::optional<qint64> rev, const ViewSpec& views)
{
    return json::encode(Store::Kept{rev ? std::optional<State>(stateWithRev(*rev)) : std::nullopt, viewsFrom(views)});
}

inline QByteArray pendingJson(const QStringList& changes)
{
    QList<Store::Pending> queue;
    for (const QString& change : changes)
        queue.push_back(changeNamed(change));
    return json::encode(queue);
}

inline QStringList changeNames(const QList<Store::Pending>& queue, const QStringList& known)
{
    QStringList names;
    for (const Store::Pending& change : queue) {
        QString name = QStringLiteral("?");
        for (const QString& candidate : known) {
            if (uuidFor(candidate) == change.id)
                name = candidate;
        }
        names.push_back(name);
    }
    return names;
}

inline QByteArray meJson(qint64 accountId)
{
    return QStringLiteral(R"({"account_id":%1,"email":"ada@example.com","tz":"Europe/Berlin","week_start":1})")
        .arg(accountId)
        .toUtf8();
}

inline void writeFiles(const QString& dir, const Files& files)
{
    QDir().mkpath(dir);
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile file(dir + u'/' + it.key());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(file.fileName());
        file.write(it.value());
    }
}

// Every file directly in the folder with its bytes; empty when the folder is missing.
inline Files readFiles(const QString& dir)
{
    Files files;
    QDirIterator entries(dir, QDir::Files | QDir::Hidden);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(entries.fileName(), file.readAll());
    }
    return files;
}

// Puts a file where the folder dir would be, so that nothing can be made in it or moved to it.
inline void blockFolder(const QString& dir)
{
    QFile blocker(dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << qPrintable(dir);
}

// The files with the time in the names of those set aside ("unreadable-pending-20240501T120000Z.json")
// written as "unreadable-pending-*.json", so that a case can name the files it expects.
inline Files withSetAsideTimesMasked(const Files& files)
{
    static const QRegularExpression stamp(QStringLiteral("^(unreadable-.*)-\\d{8}T\\d{6}Z(-\\d+)?\\.json$"));
    Files masked;
    for (auto it = files.begin(); it != files.end(); ++it) {
        QString name = it.key();
        name.replace(stamp, QStringLiteral("\\1-*.json"));
        masked.insert(name, it.value());
    }
    return masked;
}

// A temporary application-data folder, an in-memory keychain and application information, from
// which a store is made the way the application makes it (no Disk) or with a given Disk.
struct StoreWorld {
    QTemporaryDir temp;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    AppInfo info{{{QStringLiteral("ServerURL"), QStringLiteral("https://tasks.example")}}};

    QString rootDir() const { return temp.path() + QStringLiteral("/offline"); }
    Disk root() const { return Disk(rootDir()); }
    Disk account(qint64 id, const QString& server = QStringLiteral("https://tasks.example")) const
    {
        return accountDisk(server + u'/' + QString::number(id), root());
    }
    Store::Platform platform() const { return Store::Platform{keychain, info, rootDir()}; }

    std::unique_ptr<Store> make(std::optional<Disk> disk = std::nullopt) const
    {
        return std::make_unique<Store>(std::move(disk), platform());
    }

    void signIn(const QString& token) { keychain->items.insert(QStringLiteral("token"), token.toUtf8()); }
    void writeSessionFile(const QString& token, const QByteArray& content,
                          const QString& server = QStringLiteral("https://tasks.example"))
    {
        writeFiles(rootDir(), {{sessionFileName(server, token), content}});
    }
};

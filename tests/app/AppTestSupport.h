#pragma once

#include "support/FakeTransport.h"
#include "support/QtPrinters.h"

#include "api/Records.h"
#include "store/Store.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>
#include <memory>
#include <optional>

// Fixtures of the shell's tests: a Store on a temporary folder talking to a FakeTransport, and the
// demo account's data (three lists, tasks in the Inbox and in each list, some done).

// The same name always gives the same task id.
QUuid taskId(const QString& name);
TaskItem makeTask(const QString& title, std::optional<qint64> listId = std::nullopt, bool done = false);

// A state with the lists given as (id, name, open, done) and the Inbox count.
State makeState(qint64 rev, const QList<TaskList>& lists, qint64 inbox);

// The demo account: its state and its cached views ("inbox", "list:<id>", "lists", "done").
State demoState();
Store::Views demoViews();
// The page the server of the demo account answers for a task query.
API::Page demoPage(const QUrlQuery& query);
// A page as the server writes it.
QByteArray pageJson(const API::Page& page);

class AppStore {
public:
    // kept: the cache the store restores from its folder at start. signedIn: a token and the
    // account are in place, as after a sign-in.
    explicit AppStore(bool signedIn = true, std::optional<Store::Kept> kept = std::nullopt);
    // Lets requests still held come back as failures before the store goes, so no coroutine waits
    // on a fake that no longer answers.
    ~AppStore();

    Store& store() { return *m_store; }
    FakeTransport& fake() { return m_fake; }

    // Scripts quiet answers for everything the shell and the pages ask during a test: the state
    // (unchanged, as a 304), empty task pages, accepted task changes.
    void answerRoutineRequests();
    // Accepts every change of that task.
    void answerTaskChanges(const QUuid& id);

    // "METHOD apiPath" of every request so far.
    QStringList sent() const;

private:
    QTemporaryDir m_temp;
    FakeTransport m_fake;
    std::unique_ptr<Store> m_store;
};

// Spins the event loop a few rounds: deferred starts, fake answers and deferred deletes come through.
void settle();

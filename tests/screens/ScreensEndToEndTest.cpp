/*
 * Seeds tasks and lists through the server's API, past the client's Store, then shows a page and
 * checks the rows it builds from what the Store loads. Since the Store knows nothing of seeded
 * data, tests that depend on the server's lists or its current day refresh the Store before they
 * show a page. Loads run asynchronously, so expectations on loaded rows come after a runUntil that
 * waits for the load to arrive.
 */
#include "screens/DoneScreen.h"
#include "screens/ListsScreen.h"
#include "screens/SearchResults.h"

#include "support/DevServer.h"
#include "support/RunTask.h"

#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "ui/Nav.h"
#include "ui/TaskListView.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The all-lists page, the search results and the Done page against the development server over
// real HTTP.

namespace {

const QString email = QStringLiteral("grace@example.com");

QString lower(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

// Members are destroyed in reverse order: the window and the Store go before the folder that holds
// the Store's data and before the server it talks to. The account needs the server constructed
// above it.
struct EndToEnd : public ::testing::Test {
    DevServer server;
    DevServer::Account account = server.addAccount(email);
    QTemporaryDir temp;
    std::unique_ptr<Store> store;
    Nav nav;
    QMainWindow window;

    void SetUp() override
    {
        // These defaults live outside the fixture, so a value left by an earlier test would reach
        // this one. They are reset before the Store and the page are made.
        UserDefaults::standard().setValue(UserDefaults::collapsedLists, QString());
        store = std::make_unique<Store>(Disk(temp.path() + QStringLiteral("/data")),
                                        Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
        // The address is set before signing in, so that the Store talks to this test's own server
        // from the start.
        store->setServer(server.baseUrl());
        runTask(store->signIn(account.token));
        window.resize(900, 700);
    }

    void TearDown() override
    {
        window.close();
        // takeCentralWidget hands the page to the caller, who must delete it. It goes while the
        // Store and Nav it refers to still live, and before the waits below, so that no page is
        // left to ask for more.
        delete window.takeCentralWidget();
        runUntil([&] { return store->pending().isEmpty() && !store->flushing(); });
        runUntilRequestsEnd();
    }

    // Sends a request as the test's account and expects a 2xx status. The checks are not fatal:
    // after a failure the caller still gets the answer's JSON and carries on with it.
    QJsonValue api(const QString& method, const QString& path, const std::optional<QJsonObject>& body = std::nullopt)
    {
        const DevServer::Answer answer = server.request(method, QStringLiteral("/api") + path, body, account.token);
        EXPECT_GE(answer.status, 200) << path.toStdString();
        EXPECT_LT(answer.status, 300) << path.toStdString();
        return answer.json;
    }

    // The id is made here and put into the path, so the caller can address the task later without
    // reading the answer. Without a list, the body leaves out list_id altogether.
    QUuid addTask(const QString& title, std::optional<qint64> list = std::nullopt)
    {
        const QUuid id = QUuid::createUuid();
        QJsonObject body{{QStringLiteral("title"), title}, {QStringLiteral("done"), false}};
        if (list)
            body.insert(QStringLiteral("list_id"), *list);
        api(QStringLiteral("PUT"), QStringLiteral("/tasks/") + lower(id), body);
        return id;
    }

    // Relies on the answer holding the account's lists with the new one at the end.
    qint64 addList(const QString& name)
    {
        const QJsonArray lists = api(QStringLiteral("POST"), QStringLiteral("/lists"), QJsonObject{{QStringLiteral("name"), name}})
                                     .toObject().value(QStringLiteral("lists")).toArray();
        return lists.last().toObject().value(QStringLiteral("id")).toInteger();
    }

    // Asks the server afresh instead of reading the Store, so it shows what the server really
    // keeps.
    QStringList serverListNames()
    {
        QStringList names;
        for (const QJsonValue& list : api(QStringLiteral("GET"), QStringLiteral("/state")).toObject().value(QStringLiteral("lists")).toArray())
            names.append(list.toObject().value(QStringLiteral("name")).toString());
        return names;
    }

    // The window owns the page from setCentralWidget on, so the returned pointer is good only
    // until the page is taken out or replaced.
    template <class P, class... Args>
    P* show(Args&&... args)
    {
        auto* page = new P(*store, nav, std::forward<Args>(args)...);
        window.setCentralWidget(page);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return page;
    }

    static QStringList taskTitles(TaskPage* page)
    {
        QStringList titles;
        for (const ListRow& row : page->list()->rows().rows()) {
            if (row.kind == ListRow::Kind::task)
                titles.append(row.task->title);
        }
        return titles;
    }
};

// The other two titles are near misses: one lacks "++ &" and spells the street with "ss", the
// other has blanks where the plus signs belong and stops after "Rust". "RUST" finding "Rust" shows
// that case does not matter.
TEST_F(EndToEnd, ASearchWithPlusAmpersandAndLettersBeyondAsciiFindsItsTask)
{
    addTask(QStringLiteral("Read C++ & Rust notes on Straße crossing"));
    addTask(QStringLiteral("Read C Rust notes on Strasse crossing"));
    addTask(QStringLiteral("Read C  & Rust"));
    // As typed, blanks around it; "+" must reach the server as a plus, "&" must not split the query.
    SearchResults* page = show<SearchResults>(QStringLiteral(" ++ & RUST notes on straße "));
    runUntil([&] { return !taskTitles(page).isEmpty(); });
    EXPECT_EQ(taskTitles(page), QStringList{QStringLiteral("Read C++ & Rust notes on Straße crossing")});
    EXPECT_FALSE(page->list()->message());

    // No title contains this text. The wait is for the message, as it appears only once the new
    // search has been answered.
    page->setQuery(QStringLiteral("++ & Go"));
    runUntil([&] { return page->list()->message().has_value(); });
    EXPECT_EQ(page->list()->message(), QStringLiteral("No tasks match."));
}

TEST_F(EndToEnd, DoneTasksOfThreeDaysShowThreeSectionsNewestFirst)
{
    // The PATCH carries no time, so the server dates the task by its own clock. The clock must
    // therefore be set before the task is marked done.
    const auto doneAt = [&](const QString& title, const char* when) {
        server.request(QStringLiteral("POST"), QStringLiteral("/_test/clock"),
                       QJsonObject{{QStringLiteral("now"), QString::fromLatin1(when)}});
        const QUuid id = addTask(title);
        api(QStringLiteral("PATCH"), QStringLiteral("/tasks/") + lower(id), QJsonObject{{QStringLiteral("done"), true}});
    };
    doneAt(QStringLiteral("Pay the rent"), "2024-04-28T09:00:00Z");
    doneAt(QStringLiteral("Book the dentist"), "2024-05-01T09:00:00Z");
    doneAt(QStringLiteral("Water the plants"), "2024-05-02T08:00:00Z");
    doneAt(QStringLiteral("Send the report"), "2024-05-02T10:00:00Z");
    // Fetches the state after the last clock change, so that its day is May 2. Counted from there,
    // May 1 is "Yesterday" and April 28 gets a written date; within May 2, 10:00 comes before
    // 08:00.
    runTask(store->refresh(true));
    ASSERT_TRUE(store->state());
    EXPECT_EQ(store->state()->today, QStringLiteral("2024-05-02"));

    DoneScreen* page = show<DoneScreen>();
    runUntil([&] { return store->loaded().contains(QStringLiteral("done")); });
    QStringList lines;
    for (const ListRow& row : page->list()->rows().rows())
        lines.append(row.kind == ListRow::Kind::task ? row.task->title : row.text);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Done"), QStringLiteral("Today"), QStringLiteral("Send the report"),
                                  QStringLiteral("Water the plants"), QStringLiteral("Yesterday"),
                                  QStringLiteral("Book the dentist"), QStringLiteral("Sun, Apr 28"),
                                  QStringLiteral("Pay the rent")}));
    server.request(QStringLiteral("POST"), QStringLiteral("/_test/clock"), QJsonObject{{QStringLiteral("now"), QJsonValue::Null}});
}

TEST_F(EndToEnd, MoveUpAndMoveDownReorderTheServersLists)
{
    const qint64 errands = addList(QStringLiteral("Errands"));
    addList(QStringLiteral("Home"));
    const qint64 work = addList(QStringLiteral("Work"));
    addTask(QStringLiteral("Draft the plan"), work);
    runTask(store->refresh(true));
    ListsScreen* page = show<ListsScreen>();
    runUntil([&] { return store->loaded().contains(QStringLiteral("list:") + QString::number(work)); });
    EXPECT_EQ(taskTitles(page), QStringList{QStringLiteral("Draft the plan")});

    // Looks the header up by id on each call, because a move changes the row's position. The fatal
    // checks in here leave only the lambda, so the test goes on after a failure.
    const auto choose = [&](qint64 id, const QString& text) {
        const TaskRowModel& rows = page->list()->rows();
        const ListRow& header = *rows.rowAt(rows.indexOfRow(QStringLiteral("list:") + QString::number(id)));
        std::unique_ptr<QMenu> menu(page->list()->rowMenuFor(header, nullptr));
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        FAIL() << "no item " << text.toStdString();
    };
    const auto shownNames = [&] {
        QStringList names;
        for (const TaskList& list : store->state()->lists)
            names.append(list.name);
        return names;
    };

    // Work starts last in Errands, Home, Work, so one step up swaps it with Home. Moving Errands
    // down then swaps it with Work, which ends up first.
    choose(work, QStringLiteral("Move Up"));
    runUntil([&] { return shownNames() == QStringList{"Errands", "Work", "Home"}; });
    EXPECT_EQ(serverListNames(), (QStringList{"Errands", "Work", "Home"}));
    choose(errands, QStringLiteral("Move Down"));
    runUntil([&] { return shownNames() == QStringList{"Work", "Errands", "Home"}; });
    EXPECT_EQ(serverListNames(), (QStringList{"Work", "Errands", "Home"}));
    // The page follows the answered state: Work's section comes first.
    EXPECT_EQ(page->list()->rows().row(1).id, QStringLiteral("list:") + QString::number(work));
}

} // namespace

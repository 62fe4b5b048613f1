/*
 * Plays one long session in which each stage builds on the state left by the one before, so their
 * order matters. The server is first filled over HTTP, then a Store on a temporary folder and the
 * window on top of it are driven mostly by clicks and keys. Results are read from the widgets,
 * from the store and, after the undo, from the server itself. Answers from the network arrive
 * through the event loop, so those steps wait with runUntil, while a change of page needs one
 * processEvents.
 */
#include "app/AppTestSupport.h"

#include "account/LoginView.h"
#include "account/ServerSheet.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/SearchField.h"
#include "app/Sidebar.h"
#include "app/SyncBar.h"
#include "app/TessalineApp.h"
#include "app/ToastBar.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "screens/DoneScreen.h"
#include "screens/ListsScreen.h"
#include "screens/SearchResults.h"
#include "screens/TaskScreen.h"
#include "support/DevServer.h"
#include "support/RunTask.h"
#include "ui/TaskListView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// The window against the development server over real HTTP, driven as a user would: sign in
// with the token form, move between places, search, check a task off and undo it, and see the
// changes wait while the server is gone.

namespace {

// Keys go to the widget with the focus, as from a real keyboard. The window takes them when
// nothing has the focus, since the test cannot send a key to a null widget.
QWidget* focusOr(QWidget& window)
{
    return QApplication::focusWidget() ? QApplication::focusWidget() : &window;
}

TEST(ShellEndToEndTest, SignInBrowseSearchCheckOffUndoAndWaitOffline)
{
    // The setting outlives a single test, so it is put into a known state first.
    UserDefaults::standard().setValue(UserDefaults::inspector, false);
    auto server = std::make_unique<DevServer>();
    const DevServer::Account account = server->addAccount(QStringLiteral("demo@example.com"));
    const QJsonObject work = server->request("POST", "/api/lists", QJsonObject{{"name", "Work"}}, account.token).json.toObject();
    // The answer to the creation carries the account's lists, and the id of the first is taken as
    // that of Work.
    const qint64 workId = work.value("lists").toArray().first().toObject().value("id").toInteger();
    const QUuid report = QUuid::createUuid();
    const QUuid tap = QUuid::createUuid();
    const QUuid stamps = QUuid::createUuid();
    // Creates a task under an id chosen here, so later steps can name it without looking it up.
    // Without a list the body has no list_id at all, and the task lands in the Inbox. Status 201
    // confirms that it was created.
    const auto put = [&](const QUuid& id, const QString& title, std::optional<qint64> list) {
        QJsonObject body{{"title", title}, {"done", false}};
        if (list)
            body.insert("list_id", *list);
        const int status = server->request("PUT", "/api/tasks/" + id.toString(QUuid::WithoutBraces).toLower(), body,
                                           account.token).status;
        EXPECT_EQ(status, 201);
    };
    put(report, "Send the quarterly report", workId);
    put(tap, "Fix the dripping tap", std::nullopt);
    put(stamps, "Buy stamps", std::nullopt);

    QTemporaryDir temp;
    // The folder is declared before the store, so it is removed after the store is gone. The
    // keychain in memory keeps the token out of the system's own.
    Store store(Disk(temp.path() + "/data"), Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
    // Starts from a different address, so signing in can work only if the one typed into the sheet
    // replaces it.
    store.setServer(QStringLiteral("https://elsewhere.example"));
    {
        // The inner scope destroys the window before the store it refers to, and leaves the store
        // alive for the last waits.
        TessalineApp tessaline(store);
        tessaline.show();
        tessaline.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tessaline.window()));

        // Sign in with the server address and the token.
        LoginView* login = tessaline.loginView();
        ASSERT_NE(login, nullptr);
        QTest::mouseClick(login->serverButton(), Qt::LeftButton);
        ServerSheet* sheet = login->serverSheet();
        ASSERT_NE(sheet, nullptr);
        // The added slash checks that an address typed with one still works.
        sheet->serverField()->setText(server->baseUrl() + "/");
        sheet->tokenField()->setText(account.token);
        QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
        runUntil([&] { return tessaline.mainView() != nullptr; });
        MainView* main = tessaline.mainView();
        // The sheet was the active window. Offscreen nothing hands activation back to the main
        // window when it goes, as a window manager does.
        tessaline.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tessaline.window()));

        // The refresh loop of the active window brings the state: the sidebar's badges.
        const auto badge = [&](const QString& key) {
            // A missing row gives "?", which stays distinct from the empty text of a row without a
            // badge, as expected for "done" below.
            for (const SidebarRow& row : main->sidebar()->model().rows()) {
                if (row.key() == key)
                    return badgeText(row.badge);
            }
            return QStringLiteral("?");
        };
        // Two tasks were stored without a list, the tap and the stamps. The report is in Work, so
        // that list shows 1.
        runUntil([&] { return badge("inbox") == "2"; });
        EXPECT_EQ(badge("lists"), "1");
        EXPECT_EQ(badge("list:" + QString::number(workId)), "1");
        EXPECT_EQ(badge("done"), "");

        // The place shortcuts; the page follows on the next turn of the event loop.
        QTest::keyClick(focusOr(tessaline.window()), Qt::Key_2, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_NE(qobject_cast<ListsScreen*>(main->page()), nullptr);
        QTest::keyClick(focusOr(tessaline.window()), Qt::Key_3, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_NE(qobject_cast<DoneScreen*>(main->page()), nullptr);
        QTest::keyClick(focusOr(tessaline.window()), Qt::Key_1, Qt::ControlModifier);
        QCoreApplication::processEvents();
        ASSERT_NE(qobject_cast<TaskScreen*>(main->page()), nullptr);

        // Search from the search box.
        QTest::keyClick(focusOr(tessaline.window()), Qt::Key_F, Qt::ControlModifier);
        SearchField* search = main->sidebar()->searchField();
        ASSERT_TRUE(search->hasFocus());
        QTest::keyClicks(search, QStringLiteral("report"));
        QCoreApplication::processEvents();
        ASSERT_NE(qobject_cast<SearchResults*>(main->page()), nullptr);
        // The results page appears before the server has answered, so the wait is on the store's
        // search view holding just the report.
        runUntil([&] {
            const QList<TaskItem> found = store.views().value(QStringLiteral("search"));
            return found.size() == 1 && found.first().id == report;
        });
        // Going to a place from the search box also ends the search. The query is empty at once,
        // but the page follows after the events are processed.
        QTest::keyClick(search, Qt::Key_1, Qt::ControlModifier);
        EXPECT_TRUE(tessaline.nav().query().isEmpty());
        QCoreApplication::processEvents();
        // This page is used until the end of the session, so the steps below must not change the
        // place.
        auto* inbox = qobject_cast<TaskScreen*>(main->page());
        ASSERT_NE(inbox, nullptr);
        runUntil([&] { return store.views().value(QStringLiteral("inbox")).size() == 2; });

        // Check a task off in the frame and undo it from the toast.
        tessaline.nav().setSelection({tap});
        inbox->list()->setFocus();
        QTest::keyClick(inbox->list(), Qt::Key_X);
        ASSERT_TRUE(store.toast());
        EXPECT_EQ(store.toast()->text, QStringLiteral("Done"));
        ToastBar* toast = main->toastBar();
        EXPECT_TRUE(toast->isVisible());
        ASSERT_TRUE(toast->undoButton()->isVisible());
        // Waits until the check-off is no longer pending, so the undo has to reverse a change
        // already sent rather than one still in the queue.
        runUntil([&] { return store.pending().isEmpty(); });
        QTest::mouseClick(toast->undoButton(), Qt::LeftButton);
        // The toast goes with the click itself, without waiting for the server.
        EXPECT_FALSE(store.toast());
        runUntil([&] { return store.pending().isEmpty(); });
        // Asks the server directly: two open tasks in the Inbox show that the undo reached it and
        // not just the local views.
        const QJsonArray open = server->request("GET", "/api/tasks?view=inbox", std::nullopt, account.token)
                                    .json.toObject().value("tasks").toArray();
        EXPECT_EQ(open.size(), 2);

        // With the server gone, a change waits and the bar offers Retry.
        server.reset();
        tessaline.nav().setSelection({stamps});
        inbox->list()->setFocus();
        QTest::keyClick(inbox->list(), Qt::Key_X);
        SyncBar* bar = main->syncBar();
        // The bar appears only after the attempt to send has failed, so this has to wait.
        runUntil([&] { return !bar->isHidden(); });
        EXPECT_EQ(bar->label()->text(), QStringLiteral("1 change waiting"));
        EXPECT_TRUE(bar->retryButton()->isVisible());
        EXPECT_TRUE(bar->retryButton()->isEnabled());
        QTest::mouseClick(bar->retryButton(), Qt::LeftButton);
        // With the server still gone the retry cannot succeed. The button must be usable again and
        // the bar must stay, because the change is still waiting.
        runUntil([&] { return bar->retryButton()->isEnabled(); });
        EXPECT_FALSE(bar->isHidden());
        // Lets the running attempt end before the window is destroyed at the close of this scope.
        runUntil([&] { return !store.flushing(); });
    }
    // Work left over from the window and its requests finishes here, while the store and its
    // folder still exist.
    settle();
    runUntilRequestsEnd();
}

} // namespace

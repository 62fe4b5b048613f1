/*
 * Drives a TaskScreen with mouse, keyboard, clipboard and dialog input, while direct requests to
 * the same account read back what the server stored. A change runs from the page into the Store,
 * which queues and sends it; the test waits for that queue to empty before it asks the server. The
 * steps form one story on one list, so each expects the tasks and the order that the step before
 * left behind. Moving or removing a step therefore changes the expected values of those after it.
 */
#include "screens/TaskScreen.h"

#include "support/DevServer.h"
#include "support/RunTask.h"

#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "screens/DoneSection.h"
#include "store/Store.h"
#include "ui/Nav.h"
#include "ui/Style.h"
#include "ui/TaskCards.h"
#include "ui/TaskListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// A list page against the development server over real HTTP, used as a user would: tasks added,
// checked off and back, reordered, renamed and deleted, then the list renamed and deleted; after
// each step the server holds what the page shows.

namespace {

// Hidden buttons are skipped, so a button of the same text that is not on screen is not pressed by
// mistake. Returns null when nothing matches, and the callers press the result without a check.
QAbstractButton* buttonLabelled(QWidget& dialog, const QString& text)
{
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

TEST(TaskScreenEndToEnd, AddCheckOffUndoReorderRenameAndDeleteReachTheServer)
{
    UserDefaults::standard().setValue(UserDefaults::inspector, false);
    DevServer server;
    const DevServer::Account account = server.addAccount(QStringLiteral("ines@example.com"));
    // Talks to the server past the Store, with the same account's token, so a wrong local cache
    // cannot hide a change that never arrived. A status outside 200 to 299 fails the test but does
    // not stop it.
    const auto api = [&](const QString& method, const QString& path, const std::optional<QJsonObject>& body = std::nullopt) {
        const DevServer::Answer answer = server.request(method, QStringLiteral("/api") + path, body, account.token);
        EXPECT_GE(answer.status, 200) << path.toStdString();
        EXPECT_LT(answer.status, 300) << path.toStdString();
        return answer.json;
    };
    // The answer carries the account's lists; the account is new and this is its one list, so the
    // first entry is the one just made.
    const qint64 id = api(QStringLiteral("POST"), QStringLiteral("/lists"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Errands")}})
                          .toObject().value(QStringLiteral("lists")).toArray().first().toObject().value(QStringLiteral("id")).toInteger();
    const QString key = QStringLiteral("list:") + QString::number(id);
    // Titles come in the order the server gives them, which is what lets the reorder step compare
    // whole lists.
    const auto serverTasks = [&](const QString& view) {
        QStringList titles;
        const QString path = QStringLiteral("/tasks?view=") + view + QStringLiteral("&list_id=") + QString::number(id);
        for (const QJsonValue& task : api(QStringLiteral("GET"), path).toObject().value(QStringLiteral("tasks")).toArray())
            titles.append(task.toObject().value(QStringLiteral("title")).toString());
        return titles;
    };
    const auto serverLists = [&] {
        QStringList names;
        for (const QJsonValue& list : api(QStringLiteral("GET"), QStringLiteral("/state")).toObject().value(QStringLiteral("lists")).toArray())
            names.append(list.toObject().value(QStringLiteral("name")).toString());
        return names;
    };

    QTemporaryDir temp;
    Store store(Disk(temp.path() + QStringLiteral("/data")), Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
    store.setServer(server.baseUrl());
    runTask(store.signIn(account.token));
    runTask(store.refresh(true));
    // Waits for both conditions, no change queued and no send under way, so that a read of the
    // server cannot run ahead of the change it checks.
    const auto sent = [&] { runUntil([&] { return store.pending().isEmpty() && !store.flushing(); }); };

    Nav nav;
    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.resize(900, 700);
    auto* page = new TaskScreen(store, nav, key);
    window.setCentralWidget(page);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The list's first load has to be in before tasks are added, so that every step starts from a
    // loaded list.
    runUntil([&] { return store.loaded().contains(key); });
    TaskListView& list = *page->list();
    const auto shown = [&] {
        QStringList titles;
        for (const ListRow& row : list.rows().rows()) {
            if (row.kind == ListRow::Kind::task && row.viewKey == key)
                titles.append(row.task->title);
        }
        return titles;
    };
    // Gives the first task row with this title in any section, or an invalid index, whose row() is
    // -1, when there is none.
    const auto rowOf = [&](const QString& title) {
        for (int i = 0; i < list.rows().rowCount(); ++i) {
            if (list.rows().row(i).kind == ListRow::Kind::task && list.rows().row(i).task->title == title)
                return list.rows().index(i);
        }
        return QModelIndex();
    };

    // Three lines pasted into the add field: three tasks, in the pasted order.
    page->focusAddField();
    auto* add = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(add);
    QApplication::clipboard()->setText(QStringLiteral("Post the letter\nBuy bread\nReturn the books"));
    add->paste();
    // Checked before any wait: the page shows the new tasks at once, without the server's answer.
    EXPECT_EQ(shown(), (QStringList{"Post the letter", "Buy bread", "Return the books"}));
    sent();
    EXPECT_EQ(serverTasks(QStringLiteral("list")), (QStringList{"Post the letter", "Buy bread", "Return the books"}));

    // The circle checks one off; Undo brings it back.
    list.viewport()->repaint();
    const QModelIndex bread = rowOf(QStringLiteral("Buy bread"));
    const ListRow& breadRow = *list.rows().rowAt(bread);
    // The click point is computed, not fixed: from the row's rectangle to its card, then to the
    // centre of the circle. The card depends on whether the row is first or last in its group; Buy
    // bread, second of three, is neither.
    const Cards::CardGeometry card = Cards::cardGeometry(list.visualRect(bread), breadRow.first, breadRow.last, Style::taskCardInsets);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, Cards::taskParts(card.content).circle.center());
    sent();
    EXPECT_EQ(serverTasks(QStringLiteral("done")), QStringList{"Buy bread"});
    ASSERT_TRUE(store.toast() && store.toast()->undo);
    store.toast()->undo();
    sent();
    EXPECT_TRUE(serverTasks(QStringLiteral("done")).isEmpty());
    EXPECT_EQ(serverTasks(QStringLiteral("list")), (QStringList{"Post the letter", "Buy bread", "Return the books"}));

    // The last row dragged to the top.
    const std::optional<TaskDrop> drop = mapDrop(list.rows().rows(), {rowOf(QStringLiteral("Return the books")).row()},
                                                 rowOf(QStringLiteral("Post the letter")).row());
    // The drag is replayed without the mouse: mapDrop turns the dragged row and the target row
    // into a key and positions, and those go to the store as they are.
    ASSERT_TRUE(drop);
    store.moveTasks(drop->key, drop->from, drop->to);
    EXPECT_EQ(shown(), (QStringList{"Return the books", "Post the letter", "Buy bread"}));
    sent();
    EXPECT_EQ(serverTasks(QStringLiteral("list")), (QStringList{"Return the books", "Post the letter", "Buy bread"}));

    // A double-click renames in place.
    const QPoint onPost = list.visualRect(rowOf(QStringLiteral("Post the letter"))).center() + QPoint(100, 0);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onPost);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, onPost);
    // The editor is found through the focus, so this also checks that the double-click moved the
    // focus into it.
    auto* field = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    field->setPlainText(QStringLiteral("Post the parcel"));
    QTest::keyClick(field, Qt::Key_Return);
    sent();
    EXPECT_EQ(serverTasks(QStringLiteral("list")), (QStringList{"Return the books", "Post the parcel", "Buy bread"}));

    // Delete takes the selected task away.
    ASSERT_EQ(QApplication::focusWidget(), &list);
    // After the reorder the last task of the view is Buy bread. The key press goes to the list,
    // which is why the focus must have come back from the editor first.
    nav.setSelection({store.views().value(key).last().id});
    QTest::keyClick(&list, Qt::Key_Delete);
    sent();
    EXPECT_EQ(serverTasks(QStringLiteral("list")), (QStringList{"Return the books", "Post the parcel"}));

    // The List menu renames the list, then deletes it.
    page->startRename();
    auto* dialog = page->findChild<QDialog*>(QStringLiteral("renameListDialog"));
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("renameListName"))->setText(QStringLiteral("Chores"));
    buttonLabelled(*dialog, QStringLiteral("Rename"))->click();
    // Waits for the new name to reach the store, since the heading checked below is drawn from the
    // page's side.
    runUntil([&] { return store.listByID(id) && store.listByID(id)->name == QStringLiteral("Chores"); });
    EXPECT_EQ(serverLists(), QStringList{"Chores"});
    EXPECT_EQ(list.rows().row(0).text, QStringLiteral("Chores"));

    page->askDelete();
    QMessageBox* box = nullptr;
    for (QMessageBox* open : page->findChildren<QMessageBox*>()) {
        if (open->isVisible())
            box = open;
    }
    ASSERT_TRUE(box);
    // Three tasks were added and one deleted, which leaves the 2 in the question.
    EXPECT_EQ(box->text(), QStringLiteral("Delete Chores and its 2 tasks?"));
    buttonLabelled(*box, QStringLiteral("Delete"))->click();
    runUntil([&] { return store.state() && store.state()->lists.isEmpty(); });
    EXPECT_TRUE(serverLists().isEmpty());

    window.close();
    // takeCentralWidget hands the page over to the caller, which has to delete it; the reference
    // "list" is dead from here on. The page goes first, then the last changes and requests finish
    // while the store and the server still exist.
    delete window.takeCentralWidget();
    sent();
    runUntilRequestsEnd();
}

} // namespace

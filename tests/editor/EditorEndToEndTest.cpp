/*
 * Edits one task through EditorForm and Store and then compares the server's request log with the
 * edits. The task is created on the server first, and the store must sign in and enter the Inbox
 * before a form can be opened for it. While PATCH requests are answered with 503, a note and a
 * title are queued and a longer note is kept aside. A second store then takes over the saved
 * state, the fault is lifted, and a refresh empties the queue.
 */
#include "editor/Editor.h"

#include "support/DevServer.h"
#include "support/RunTask.h"
#include "support/StoreFixture.h"

#include "editor/FormTextField.h"
#include "notes/NoteView.h"
#include "ui/Style.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTimeZone>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// The editor against the development server over real HTTP: edits made while the server refuses
// them wait in the queue, an over-long note waits as its draft, both outlast a restart of the
// store, and the queued changes reach the server in the order they were made.

namespace {

const QString email = QStringLiteral("ann@example.com");

QString lower(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

// An editor for one task in a window, beside a field that takes the focus from it.
struct EditorWindow {
    // The window is declared first because the field and the form are created with it as their
    // parent. It also deletes both when it is destroyed.
    QWidget window;
    QLineEdit* elsewhere = new QLineEdit(&window);
    EditorForm* form;

    EditorWindow(Store& store, const TaskItem& task)
        : form(new EditorForm(store, task, 0, {}, {}, &window))
    {
        window.setPalette(Style::applicationPalette(false));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(elsewhere);
        layout->addWidget(form);
        window.resize(320, 640);
        window.show();
        window.activateWindow();
        // A widget only really gets the keyboard focus in an active window, and type() depends on
        // focus changes to make the form save.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Edits through a text cursor instead of single key presses, then moves the focus to the other
    // field, which is what makes the form save. With replace the whole document is selected, so
    // the insertion overwrites it; otherwise the text is added at the end.
    void type(FormTextField* field, const QString& text, bool replace)
    {
        field->setFocus(Qt::MouseFocusReason);
        QTextCursor cursor = field->textCursor();
        if (replace)
            cursor.select(QTextCursor::Document);
        else
            cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        field->setTextCursor(cursor);
        elsewhere->setFocus(Qt::MouseFocusReason);
    }

    void editNote(const QString& text, bool replace)
    {
        // A rendered note covers for its field, so it has to be clicked to bring the field up.
        // When the field is already open there is nothing to click.
        if (!form->noteView()->isHidden())
            QTest::mouseClick(form->noteView(), Qt::LeftButton, {}, QPoint(4, 4));
        type(form->noteField(), text, replace);
    }
};

TEST(EditorEndToEndTest, OfflineEditsAndAnOverLongDraftOutlastARestartAndReachTheServerInOrder)
{
    DevServer server;
    const DevServer::Account account = server.addAccount(email);
    // The account lives in the device's zone, so that no time-zone update joins the requests.
    server.request(QStringLiteral("POST"), QStringLiteral("/_test/tz"),
                   QJsonObject{{QStringLiteral("email"), email},
                               {QStringLiteral("tz"), QString::fromUtf8(QTimeZone::systemTimeZoneId())}});
    const QUuid id = QUuid::createUuid();
    ASSERT_EQ(server.request(QStringLiteral("PUT"), QStringLiteral("/api/tasks/") + lower(id),
                             QJsonObject{{"title", "Write the speech"}, {"done", false}, {"note", "Thank the hosts"}},
                             account.token).status,
              201);

    StoreFixture fixture(server.baseUrl());
    Store& store = fixture.store();
    store.setTransport(std::nullopt);
    runTask(store.signIn(account.token));
    runTask(store.enter(QStringLiteral("inbox")));
    ASSERT_TRUE(store.taskByID(id));

    // The server takes no task change for now.
    ASSERT_EQ(server.request(QStringLiteral("POST"), QStringLiteral("/_test/faults"),
                             QJsonObject{{"method", "PATCH"}, {"path", "/api/tasks/*"}, {"count", 1000},
                                         {"action", "status"}, {"status", 503}})
                  .status,
              200);
    // This makes 10001 characters, one more than a note may have.
    const QString tooLong = QString(10000, u'w') + QStringLiteral("!");
    {
        // The inner scope destroys the form, which works on this store by reference, before
        // restart() puts another store in its place.
        EditorWindow editor(store, *store.taskByID(id));
        editor.editNote(QStringLiteral(" and the cooks"), false);
        editor.type(editor.form->titleField(), QStringLiteral("Write the wedding speech"), true);
        editor.editNote(tooLong, true);
        EXPECT_FALSE(editor.form->noteWarning()->isHidden());
        // Waits until the refused attempt is over, so that the restart does not fall into the
        // middle of a request.
        runUntil([&] { return store.waiting() && !store.flushing(); });
    }
    // Two and not three: the first note and the title are queued, the over-long note is not.
    ASSERT_EQ(store.pending().size(), 2);

    // The next start of the application finds both.
    Store& again = fixture.restart();
    again.setTransport(std::nullopt);
    ASSERT_EQ(again.pending().size(), 2);
    EXPECT_EQ(again.draft(id), tooLong);
    {
        EditorWindow editor(again, *again.taskByID(id));
        // The draft wins over the shorter note that the task itself carries.
        EXPECT_EQ(editor.form->noteField()->text(), tooLong);
        EXPECT_FALSE(editor.form->noteWarning()->isHidden());
        EXPECT_EQ(editor.form->titleField()->text(), QStringLiteral("Write the wedding speech"));
    }

    server.request(QStringLiteral("DELETE"), QStringLiteral("/_test/faults"));
    // The fault has to be lifted before this, or the queued changes would be refused again and
    // stay pending.
    runTask(again.refresh(false));
    EXPECT_TRUE(again.pending().isEmpty());
    EXPECT_EQ(again.draft(id), tooLong);  // never sent: it stays on this device

    QStringList accepted;
    const QJsonArray log = server.request(QStringLiteral("GET"), QStringLiteral("/_test/log?since=0"))
                               .json.toObject()
                               .value(QStringLiteral("requests"))
                               .toArray();
    for (const QJsonValue& entry : log) {
        const QJsonObject request = entry.toObject();
        // The log also holds the attempts answered with 503, so only the accepted ones are
        // collected. Path and body are joined as plain text, which makes the comparison below
        // exact down to the spelling of the JSON.
        if (request.value("method").toString() == QLatin1String("PATCH") && request.value("status").toInt() == 200)
            accepted.append(request.value("path").toString() + u' ' + request.value("body").toString());
    }
    const QString path = QStringLiteral("/api/tasks/") + lower(id);
    // Each edit arrives as its own PATCH, the note before the title, with only the changed field
    // in its body.
    EXPECT_EQ(accepted, (QStringList{path + R"( {"note":"Thank the hosts and the cooks"})",
                                     path + R"( {"title":"Write the wedding speech"})"}));

    const QJsonObject onServer =
        server.request(QStringLiteral("GET"), QStringLiteral("/api/tasks?view=inbox"), std::nullopt, account.token)
            .json.toObject()
            .value(QStringLiteral("tasks"))
            .toArray()
            .first()
            .toObject();
    EXPECT_EQ(onServer.value("title").toString(), QStringLiteral("Write the wedding speech"));
    EXPECT_EQ(onServer.value("note").toString(), QStringLiteral("Thank the hosts and the cooks"));
    // Lets requests still under way finish while the store and the server are alive.
    runUntilRequestsEnd();
}

} // namespace

/*
 * Operates EditorForm as a user would and reads the result from the store's queue of pending
 * changes, its cached tasks, its drafts and its toast. FormWindow fills the store with one Inbox
 * task, opens a form on it and offers a second field to take the focus. Typing alone queues
 * nothing; a change is queued when the focus leaves a field, when the form is hidden or moves its
 * task, or when a save is requested. The tests therefore compare the whole list of queued PATCH
 * bodies, which also shows that nothing was sent twice.
 */
#include "editor/Editor.h"

#include "support/TaskTestSupport.h"

#include "editor/FormTextField.h"
#include "editor/ListPicker.h"
#include "notes/NoteView.h"
#include "ui/Style.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString inbox = QStringLiteral("inbox");

// The ids matter: the test of moving expects 3 in the request for Home.
State homeAndWork()
{
    State state;
    state.lists = {TaskList{3, QStringLiteral("Home"), 0, 0}, TaskList{7, QStringLiteral("Work"), 0, 0}};
    return state;
}

TaskItem noted(const QString& name, const std::optional<QString>& note)
{
    TaskItem item = task(name);
    item.note = note;
    return item;
}

// An editor for one task of the Inbox in a window, beside a field that takes the focus when it
// leaves the form, as the task list does in the main window.
struct FormWindow {
    // The store is declared before the window, and members are destroyed in reverse order, so the
    // form, a child of the window, goes while the store still exists.
    QuietStore quiet;
    Store& store = *quiet.store;
    QWidget window;
    QLineEdit* elsewhere = new QLineEdit(&window);
    EditorForm* form = nullptr;
    TaskItem shown;
    int moves = 0;
    int deletions = 0;

    // Passing nullopt leaves the store without any state, while State{} gives it one with no
    // lists. Both cases are needed for the test without a picker.
    explicit FormWindow(TaskItem item, std::optional<State> state = homeAndWork())
        : shown(std::move(item))
    {
        if (state)
            store.setState(*state);
        // The task must be in a view before the form opens, since the form does not save a task
        // that the store no longer holds.
        store.setViews({{inbox, {shown}}});
        window.setPalette(Style::applicationPalette(false));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(elsewhere);
        window.resize(320, 640);
        open();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // A fresh form for the task, as the inspector makes one when the task is selected again.
    void open()
    {
        // Hiding comes before deleting because the form saves when it is hidden, so typed text is
        // not lost with it.
        if (form) {
            form->hide();
            delete form;
        }
        form = new EditorForm(store, shown, 0, [this] { ++moves; }, [this] { ++deletions; }, &window);
        window.layout()->addWidget(form);
        // A child added to a window that is already visible stays hidden until it is shown, which
        // matters when open() is called a second time.
        form->show();
    }

    // The bodies of the queued PATCHes, oldest first.
    QList<QJsonObject> patches() const
    {
        QList<QJsonObject> bodies;
        for (const Store::Pending& change : store.pending()) {
            // Other methods, such as DELETE, are left out, so a test that must see them reads
            // pending() itself. A PATCH without a body would appear as an empty object.
            if (change.method == QLatin1String("PATCH"))
                bodies.append(QJsonDocument::fromJson(change.body.value_or(QByteArray())).object());
        }
        return bodies;
    }

    // Gives an empty task when the id is no longer cached, so a comparison fails instead of
    // reading a missing value.
    TaskItem cached() const { return store.taskByID(shown.id).value_or(TaskItem{}); }

    void leaveTheForm() { elsewhere->setFocus(Qt::MouseFocusReason); }

    // Leaves the focus in the field, so nothing is saved yet and the caller decides what triggers
    // it. The insertion overwrites the text because everything is selected first.
    void replaceText(FormTextField* field, const QString& text)
    {
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        field->textCursor().insertText(text);
    }

    // A click on the rendered note.
    void tapNote() { QTest::mouseClick(form->noteView(), Qt::LeftButton, {}, QPoint(4, 4)); }
};

// One key for each body: comparing with it also proves that no other field was sent along.
QJsonObject body(const char* key, const QJsonValue& value)
{
    return QJsonObject{{QLatin1String(key), value}};
}

TEST(EditorFormTest, LoadsTheTaskAndRendersItsNote)
{
    FormWindow f(noted("Call the plumber", "Ask for **Tuesday**"));
    // The tests ask isHidden() for the parts of the form, which tells whether the form itself hid
    // them, whatever the state of the window around them.
    EXPECT_EQ(f.form->titleField()->text(), QStringLiteral("Call the plumber"));
    EXPECT_FALSE(f.form->noteView()->isHidden());
    EXPECT_TRUE(f.form->noteField()->isHidden());
    EXPECT_EQ(f.form->noteView()->note(), QStringLiteral("Ask for **Tuesday**"));
    EXPECT_TRUE(f.form->noteWarning()->isHidden());
    EXPECT_FALSE(f.form->listSection()->isHidden());
    EXPECT_TRUE(f.form->listPicker()->chips().first()->highlighted());  // the Inbox
    EXPECT_EQ(f.form->base(), (EditBase{"Call the plumber", "Ask for **Tuesday**"}));
}

TEST(EditorFormTest, WithoutListsThereIsNoPicker)
{
    // The store has no state here, and below it has one whose list is empty. Neither leaves
    // anything to pick from.
    FormWindow none(task("Call the plumber"), std::nullopt);
    EXPECT_TRUE(none.form->listSection()->isHidden());
    FormWindow empty(task("Call the plumber"), State{});
    EXPECT_TRUE(empty.form->listSection()->isHidden());
}

TEST(EditorFormTest, SavesTheChangedTitleTrimmedWhenTheFocusLeavesItAndOnlyOnce)
{
    FormWindow f(task("Call the plumber"));
    f.replaceText(f.form->titleField(), QStringLiteral("  Call the plumber today "));
    EXPECT_TRUE(f.patches().isEmpty());  // typing sends nothing

    f.leaveTheForm();
    EXPECT_EQ(f.patches(), QList<QJsonObject>{body("title", "Call the plumber today")});
    EXPECT_EQ(f.cached().title, QStringLiteral("Call the plumber today"));
    EXPECT_EQ(f.form->titleField()->text(), QStringLiteral("Call the plumber today"));  // taken back trimmed

    // The field now holds the title that was saved, so neither another loss of focus nor a direct
    // save may queue a second PATCH.
    f.form->titleField()->setFocus(Qt::MouseFocusReason);
    f.leaveTheForm();
    f.form->save();
    EXPECT_EQ(f.patches().size(), 1);
}

TEST(EditorFormTest, MovingTheFocusFromTitleToNoteSavesTheTitle)
{
    FormWindow f(task("Call the plumber"));  // no note: its field shows at once
    ASSERT_FALSE(f.form->noteField()->isHidden());
    f.replaceText(f.form->titleField(), QStringLiteral("Call the electrician"));
    // The focus stays inside the form here, yet leaving the title field is enough to save it.
    f.form->noteField()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f.patches(), QList<QJsonObject>{body("title", "Call the electrician")});

    // Typing into the empty note and leaving sends it, and shows it rendered.
    QTest::keyClicks(f.form->noteField(), QStringLiteral("Bring *tools*"));
    f.leaveTheForm();
    EXPECT_EQ(f.patches().last(), body("note", "Bring *tools*"));
    EXPECT_FALSE(f.form->noteView()->isHidden());
    EXPECT_TRUE(f.form->noteField()->isHidden());
}

TEST(EditorFormTest, AClickOnTheRenderedNoteEditsItWithTheCaretAtTheEnd)
{
    FormWindow f(noted("Call the plumber", "Ask for **Tuesday**"));
    f.tapNote();
    EXPECT_TRUE(f.form->editingNote());
    ASSERT_FALSE(f.form->noteField()->isHidden());
    EXPECT_TRUE(f.form->noteView()->isHidden());
    EXPECT_TRUE(f.form->noteField()->hasFocus());
    // A text document counts a closing paragraph separator, so the last caret position is one less
    // than its character count. The 19 characters of this note give a count of 20 and a caret at
    // 19.
    EXPECT_EQ(f.form->noteField()->textCursor().position(), f.form->noteField()->document()->characterCount() - 1);

    QTest::keyClicks(f.form->noteField(), QStringLiteral(" morning"));
    f.leaveTheForm();
    EXPECT_FALSE(f.form->editingNote());
    EXPECT_EQ(f.patches(), QList<QJsonObject>{body("note", "Ask for **Tuesday** morning")});
    EXPECT_FALSE(f.form->noteView()->isHidden());
}

TEST(EditorFormTest, TheRenderedNoteIsOneElementWhoseEditActionOpensTheField)
{
    FormWindow f(noted("Call the plumber", "Ask for **Tuesday**"));
    QAccessibleInterface* note = QAccessible::queryAccessibleInterface(f.form->noteView());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(QAccessible::Name), QStringLiteral("Notes"));
    EXPECT_EQ(note->text(QAccessible::Description), QStringLiteral("Edit"));
    QAccessibleActionInterface* actions = note->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList{QStringLiteral("Edit")});
    // Triggering the action must lead to the same state as a click: the field open and holding the
    // focus.
    actions->doAction(QStringLiteral("Edit"));
    EXPECT_TRUE(f.form->editingNote());
    EXPECT_TRUE(f.form->noteField()->hasFocus());
}

TEST(EditorFormTest, AnUntouchedNoteComesBackUnchangedAndSendsNothing)
{
    // What a text document does not hold as it is: a no-break space, U+2028, a lone CR, CR LF,
    // U+2029 and trailing blank lines.
    const QString note = QString::fromUtf8("Milk\u00a0and\u2028bread\rcheese\r\nsoap\u2029\n\n");
    FormWindow f(noted("Shopping", note));
    f.tapNote();
    ASSERT_TRUE(f.form->noteField()->hasFocus());
    EXPECT_NE(f.form->noteField()->toPlainText(), note);  // the trap this guards against
    // As long as nothing is typed, text() returns the note as it was loaded and not what the
    // document made of it. Saving the document's version would send a change nobody made.
    EXPECT_EQ(f.form->noteField()->text(), note);
    f.leaveTheForm();
    f.form->save();
    EXPECT_TRUE(f.store.pending().isEmpty());

    // Once typed in, the field's own text is what counts.
    f.tapNote();
    QTest::keyClicks(f.form->noteField(), QStringLiteral("x"));
    // The lone CR, the CR LF and U+2029 have each become one line feed, while the no-break space
    // and U+2028 are kept. After "soap" come three line feeds, one from U+2029 and two from the
    // note, and then the typed letter.
    EXPECT_EQ(f.form->noteField()->text(), QString::fromUtf8("Milk\u00a0and\u2028bread\ncheese\nsoap\n\n\nx"));
}

TEST(EditorFormTest, ALineBreakEndsTheTitleAndSaves)
{
    FormWindow f(task("Call the plumber"));
    QTextCursor end = f.form->titleField()->textCursor();
    f.form->titleField()->setFocus(Qt::MouseFocusReason);
    // The caret is moved to the end so that the typed word follows the title.
    end.movePosition(QTextCursor::End);
    f.form->titleField()->setTextCursor(end);
    QTest::keyClicks(f.form->titleField(), QStringLiteral(" today"));
    QTest::keyClick(f.form->titleField(), Qt::Key_Return);
    // Lets queued events run before the focus and the saved title are checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.form->titleField()->hasFocus());
    EXPECT_EQ(f.form->titleField()->text(), QStringLiteral("Call the plumber today"));
    EXPECT_EQ(f.patches(), QList<QJsonObject>{body("title", "Call the plumber today")});

    // A pasted carriage return ends the entry too, and stays inside: only line feeds become spaces.
    f.form->titleField()->setFocus(Qt::MouseFocusReason);
    f.form->titleField()->selectAll();
    // Traced through: the line feed becomes a space, the space and tab at the end are trimmed, and
    // the carriage return stays, which gives "Call\rthe plumber".
    QApplication::clipboard()->setText(QStringLiteral("Call\rthe\nplumber \t"));
    f.form->titleField()->paste();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.form->titleField()->hasFocus());
    EXPECT_EQ(f.patches().last(), body("title", "Call\rthe plumber"));
}

TEST(EditorFormTest, AnOverLongNoteStaysOnThisDeviceWithItsWarning)
{
    FormWindow f(noted("Write the speech", "Short"));
    // One character over the limit, so that a single Backspace later brings the note to exactly
    // the limit.
    const QString tooLong = QString(noteLimit, u'n') + u'!';
    f.tapNote();
    f.replaceText(f.form->noteField(), tooLong);
    EXPECT_FALSE(f.form->noteWarning()->isHidden());
    EXPECT_EQ(f.form->noteWarning()->text(),
              QStringLiteral("Over 10,000 characters. This draft stays on this device until shortened."));
    // This takes the focus from the note, which is when the form would otherwise send it. The
    // title is typed afterwards and queued once the focus leaves the form.
    f.replaceText(f.form->titleField(), QStringLiteral("Write the long speech"));
    f.leaveTheForm();

    EXPECT_EQ(f.store.draft(f.shown.id), tooLong);
    EXPECT_EQ(f.patches(), QList<QJsonObject>{body("title", "Write the long speech")});  // the title still goes
    EXPECT_FALSE(f.form->noteField()->isHidden());  // never rendered
    // The cached task keeps its old note, because a draft is stored beside it and not in it.
    EXPECT_EQ(f.cached().note, QStringLiteral("Short"));

    // A server change of the note does not replace the draft.
    f.store.editViews([](Store::Views& views) { views[inbox][0].note = QStringLiteral("From the phone"); });
    EXPECT_EQ(f.form->note(), tooLong);

    // Opened again, the form shows the draft, its base the server's note.
    f.open();
    EXPECT_EQ(f.form->noteField()->text(), tooLong);
    EXPECT_FALSE(f.form->noteWarning()->isHidden());
    // The base is the server's latest note even though the field shows the draft, so the two must
    // not be mixed up when the form opens.
    EXPECT_EQ(f.form->base().note, QStringLiteral("From the phone"));

    // Shortened to the limit: the draft goes and the note is sent.
    f.form->noteField()->setFocus(Qt::MouseFocusReason);
    QTextCursor end = f.form->noteField()->textCursor();
    end.movePosition(QTextCursor::End);
    f.form->noteField()->setTextCursor(end);
    // Removes the exclamation mark. The note then has exactly noteLimit characters, which is still
    // allowed.
    QTest::keyClick(f.form->noteField(), Qt::Key_Backspace);
    EXPECT_TRUE(f.form->noteWarning()->isHidden());
    f.leaveTheForm();
    EXPECT_EQ(f.store.draft(f.shown.id), std::nullopt);
    EXPECT_EQ(f.patches().last(), body("note", QString(noteLimit, u'n')));
}

TEST(EditorFormTest, AServerChangeLeavesTheFieldBeingTypedInAlone)
{
    FormWindow f(noted("Call the plumber", "Ask for Tuesday"));
    f.tapNote();
    QTest::keyClicks(f.form->noteField(), QStringLiteral(" or Wednesday"));

    // A refresh brings a new version of the task.
    f.store.editViews([](Store::Views& views) {
        views[inbox][0].title = QStringLiteral("Call the plumber now");
        views[inbox][0].note = QStringLiteral("Ask for Monday");
    });
    // Focus decides field by field: the note holds the caret and keeps its text, although the
    // server's version of it changed.
    EXPECT_EQ(f.form->noteField()->text(), QStringLiteral("Ask for Tuesday or Wednesday"));
    EXPECT_EQ(f.form->titleField()->text(), QStringLiteral("Call the plumber now"));  // not focused: taken
    QTest::keyClicks(f.form->noteField(), QStringLiteral("!"));

    f.leaveTheForm();
    // The typed note is sent in place of the server's "Ask for Monday". The title brings no PATCH,
    // since it took over the server's text and was not edited.
    EXPECT_EQ(f.patches(), QList<QJsonObject>{body("note", "Ask for Tuesday or Wednesday!")});

    // And the title field being typed in keeps its text while the note follows the server.
    f.form->titleField()->setFocus(Qt::MouseFocusReason);
    f.store.editViews([](Store::Views& views) {
        views[inbox][0].title = QStringLiteral("Plumber");
        views[inbox][0].note = QStringLiteral("Any day");
    });
    // Having the focus is enough to protect the title, even when nothing has been typed in it. The
    // note is only rendered at this point, so it may follow.
    EXPECT_EQ(f.form->titleField()->text(), QStringLiteral("Call the plumber now"));
    EXPECT_EQ(f.form->noteView()->note(), QStringLiteral("Any day"));
}

TEST(EditorFormTest, ASaveRequestSavesEvenWhileAFieldHasTheFocus)
{
    FormWindow f(task("Call the plumber"));
    f.replaceText(f.form->titleField(), QStringLiteral("Call the plumber back"));
    // The form was created with the counter at 0, so only a different value counts as a request.
    f.form->setSaveNow(0);
    EXPECT_TRUE(f.patches().isEmpty());  // no change of the counter
    f.form->setSaveNow(1);
    EXPECT_EQ(f.patches(), QList<QJsonObject>{body("title", "Call the plumber back")});
    EXPECT_TRUE(f.form->titleField()->hasFocus());
}

TEST(EditorFormTest, GoingAwaySaves)
{
    FormWindow f(task("Call the plumber"));
    f.replaceText(f.form->titleField(), QStringLiteral("Call the plumber back"));
    // Hiding the form also takes the focus away from the title field. Both are reasons to save,
    // yet only one PATCH may be queued.
    f.form->hide();
    EXPECT_EQ(f.patches(), QList<QJsonObject>{body("title", "Call the plumber back")});
}

TEST(EditorFormTest, AMoveSavesFirstThenMovesAndSaysWhere)
{
    FormWindow f(task("Call the plumber"));
    f.replaceText(f.form->titleField(), QStringLiteral("Call the plumber back"));
    // A chip is found by its object name, "list-" followed by the name of its list.
    auto* home = f.form->listPicker()->findChild<ListChip*>(QStringLiteral("list-Home"));
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home, Qt::LeftButton);
    // The order counts: the unsaved title is queued before the move, each in a PATCH of its own.
    EXPECT_EQ(f.patches(), (QList<QJsonObject>{body("title", "Call the plumber back"), body("list_id", 3)}));
    ASSERT_TRUE(f.store.toast());
    EXPECT_EQ(f.store.toast()->text, QStringLiteral("Moved to Home"));
    EXPECT_EQ(f.moves, 1);
    EXPECT_EQ(f.cached().listId, 3);
    EXPECT_TRUE(home->highlighted());

    // The chip of the task's own list does nothing.
    f.store.setToast(std::nullopt);
    QTest::mouseClick(home, Qt::LeftButton);
    // Still the title and the first move, so the second click queued nothing.
    EXPECT_EQ(f.patches().size(), 2);
    EXPECT_FALSE(f.store.toast());
    EXPECT_EQ(f.moves, 1);

    // No list means the Inbox. It is sent as an explicit null, because a body without list_id
    // would not say that the task has to leave its list.
    f.form->move(std::nullopt);
    EXPECT_EQ(f.patches().last(), body("list_id", QJsonValue(QJsonValue::Null)));
    EXPECT_EQ(f.store.toast()->text, QStringLiteral("Moved to Inbox"));
}

TEST(EditorFormTest, DeleteAsksFirstAndThenSavesNothingMore)
{
    FormWindow f(task("Call the plumber"));
    f.replaceText(f.form->titleField(), QStringLiteral("Typed but never saved"));
    // The click returns while the question is still open, so the test can answer it from here.
    f.form->deleteButton()->click();
    QMessageBox* ask = f.form->deleteConfirmation();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->isVisible());
    EXPECT_EQ(ask->text(), QStringLiteral("Delete this task?"));

    ask->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.deletions, 0);
    EXPECT_TRUE(f.store.taskByID(f.shown.id));

    f.form->deleteButton()->click();
    // The box is fetched again because the first one was closed and its pointer may no longer be
    // valid.
    ask = f.form->deleteConfirmation();
    ASSERT_NE(ask, nullptr);
    QPushButton* confirm = nullptr;
    for (QAbstractButton* button : ask->buttons()) {
        // The button is looked up by its role, so its label can be checked separately.
        if (ask->buttonRole(button) == QMessageBox::DestructiveRole)
            confirm = qobject_cast<QPushButton*>(button);
    }
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QStringLiteral("Delete"));
    confirm->click();
    EXPECT_EQ(f.deletions, 1);
    EXPECT_FALSE(f.store.taskByID(f.shown.id));
    // Hiding and saving would each send the typed title of a task that still exists. After the
    // deletion they must add nothing, so the DELETE stays alone in the queue.
    f.form->hide();
    f.form->save();
    ASSERT_EQ(f.store.pending().size(), 1);
    EXPECT_EQ(f.store.pending().first().method, QStringLiteral("DELETE"));
}

TEST(EditorFormTest, ATaskThatLeftTheCacheIsNotSaved)
{
    FormWindow f(noted("Call the plumber", "Tuesday"));
    f.replaceText(f.form->titleField(), QStringLiteral("Call the plumber back"));
    // Empties the cache while the title still holds unsaved text. Leaving the field would normally
    // save it, but without a cached task nothing may be queued.
    f.store.setViews({});
    f.leaveTheForm();
    EXPECT_TRUE(f.store.pending().isEmpty());
}

} // namespace

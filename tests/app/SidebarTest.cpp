/*
 * Checks the sidebar at two levels: the functions that turn a State into rows, find rows and
 * translate drops, and a live Sidebar on top of a store whose requests go to a fake transport. The
 * first group feeds small states from makeState() through sidebarRows(). The second shows
 * demoState() in a SidebarWindow, drives it by mouse, keyboard or direct calls, then checks Nav,
 * the store and the requests recorded. Row numbers rest on a fixed order: Inbox, Lists, Done, the
 * header, the lists from row 4, then New List. In demoState() that makes Work row 4, Home row 5,
 * Errands row 6 and New List row 7.
 */
#include "app/Sidebar.h"

#include "app/AppTestSupport.h"

#include "api/RecordsJson.h"
#include "app/SearchField.h"
#include "support/RunTask.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using Place = Nav::Place;

// Flattens each row to key, label and badge so that a whole set of rows compares in one
// expectation. An empty badge still leaves the space before it, which is why expected lines such
// as "done Done " end in a blank.
QStringList describe(const QList<SidebarRow>& rows)
{
    QStringList lines;
    for (const SidebarRow& row : rows)
        lines.append(row.key() + u' ' + row.label + u' ' + badgeText(row.badge));
    return lines;
}

TEST(SidebarTest, RowsAndBadgesComeFromTheState)
{
    // Before any state has arrived the fixed rows are all there, with no lists between the header
    // and New List and with empty badges.
    EXPECT_EQ(describe(sidebarRows(std::nullopt)),
              (QStringList{"inbox Inbox ", "lists Lists ", "done Done ", "header Lists ", "newList New List "}));

    // The Lists badge adds up the first count of each list, 3 + 0 + 1 = 4; the second counts, 2
    // and 5, do not enter into it. A first count of 0 gives an empty badge, as for "home".
    State state = makeState(1, {{4, "Work", 3, 2}, {9, "home", 0, 5}, {2, "Zeta & <b>", 1, 0}}, 6);
    state.counts.today = 99;  // not what the Inbox counts
    EXPECT_EQ(describe(sidebarRows(state)),
              (QStringList{"inbox Inbox 6", "lists Lists 4", "done Done ", "header Lists ", "list:4 Work 3", "list:9 home ",
                           "list:2 Zeta & <b> 1", "newList New List "}));
}

TEST(SidebarTest, AListNamesTooltipShowsItsMarkupAsText)
{
    SidebarModel model;
    // With a single list its row is index 4, right after the four fixed rows.
    model.setRows(sidebarRows(makeState(1, {{2, "Zeta & <b>x</b>", 1, 0}}, 0)));
    const QString tip = model.data(model.index(4), Qt::ToolTipRole).toString();
    QTextDocument shown;
    // Reading the tooltip as HTML and taking the plain text back shows what a reader would see.
    // Had the name gone in unescaped, the tags would be swallowed and the result would be "Zeta &
    // x".
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Zeta & <b>x</b>"));
}

TEST(SidebarTest, RowOfAPlace)
{
    const QList<SidebarRow> rows = sidebarRows(makeState(1, {{4, "Work", 0, 0}}, 0));
    EXPECT_EQ(sidebarRowOf(rows, Place::inbox()), 0);
    EXPECT_EQ(sidebarRowOf(rows, Place::done()), 2);
    EXPECT_EQ(sidebarRowOf(rows, Place::list(4)), 4);
    // A list without a row and no place at all both give -1, so a caller cannot tell them apart by
    // the result.
    EXPECT_EQ(sidebarRowOf(rows, Place::list(5)), -1);
    EXPECT_EQ(sidebarRowOf(rows, std::nullopt), -1);
}

TEST(SidebarTest, TheNeighbourOfGoneRowsIsTheNextChoosableRowElseTheOneBefore)
{
    // inbox, lists, done, header, list:1, list:2, list:3, newList
    const QList<SidebarRow> rows = sidebarRows(makeState(1, {{1, "A", 0, 0}, {2, "B", 0, 0}, {3, "C", 0, 0}}, 0));
    // first and last are the ends of the block of gone rows, both included; key is the row the
    // keyboard should land on, or nothing when no choosable row is left.
    struct Case {
        qsizetype first;
        qsizetype last;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {4, 4, "list:2"},
        {5, 5, "list:3"},
        {6, 6, "list:2"},  // the last list: never the New List row after it
        {4, 6, "done"},  // every list: past the header
        {0, 7, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(neighbourRowKey(rows, c.first, c.last), c.key) << c.first << "-" << c.last;
}

TEST(SidebarTest, TheCreatedListIsFoundByItsTrimmedNameInAnyCase)
{
    // Line breaks count as part of a stored name, so typing "Trip" does not find list 3, while the
    // blanks and the tab around "groceries" are dropped before comparing. The whole name must
    // match: "Groceries list" finds nothing.
    const State state = makeState(1, {{1, "Groceries", 0, 0}, {2, "groceries", 0, 0}, {3, "Trip\n", 0, 0}}, 0);
    struct Case {
        QString typed;
        std::optional<qint64> id;
    };
    const Case cases[] = {
        {"  groceries\t", 1},  // the first of two that differ only in case
        {"GROCERIES", 1},
        {"Trip\n", 3},  // line breaks are not trimmed here
        {"Trip", std::nullopt},
        {"Groceries list", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(createdListId(state, c.typed), c.id) << c.typed.toStdString();
    EXPECT_EQ(createdListId(std::nullopt, "Groceries"), std::nullopt);
}

TEST(SidebarTest, DropsMapToListOffsets)
{
    // Rows: 0 Inbox, 1 Lists, 2 Done, 3 header, 4..6 lists, 7 New List.
    const QList<SidebarRow> rows = sidebarRows(makeState(1, {{1, "A", 0, 0}, {2, "B", 0, 0}, {3, "C", 0, 0}}, 0));
    // source and before are rows of the whole sidebar, before being the row the dragged one lands
    // above. The move counts among the lists only, so four comes off both: row 4 before row 7 is
    // offset 0 to 3. The target is counted with the dragged list still in its old position, hence
    // 3 and not 2 for the end.
    struct Case {
        qsizetype source;
        qsizetype before;
        std::optional<ListMove> move;
    };
    const Case cases[] = {
        {4, 7, ListMove{{0}, 3}},  // A to the end (before the New List row)
        {6, 4, ListMove{{2}, 0}},  // C to the top
        {5, 5, ListMove{{1}, 1}},  // in place: passed on unchanged
        {4, 3, std::nullopt},  // above the lists
        {4, 8, std::nullopt},  // below the New List row
        {0, 5, std::nullopt},  // the Inbox is not a list
        {7, 4, std::nullopt},  // nor is the New List row
    };
    for (const Case& c : cases)
        EXPECT_EQ(listDrop(rows, c.source, c.before), c.move) << c.source << " before " << c.before;
}

TEST(SidebarTest, TheModelMergesNewStatesWithoutAReset)
{
    SidebarModel model;
    // The tester checks the model's signals as they are sent and aborts on an inconsistent one, so
    // it has to be attached before the first setRows().
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setRows(sidebarRows(makeState(1, {{1, "A", 1, 0}, {2, "B", 0, 0}, {3, "C", 0, 0}}, 0)));
    // Persistent indexes follow their rows only if the model reports its inserts, moves and
    // removals correctly; a reset would invalidate them. B is index 5 because A takes index 4.
    const QPersistentModelIndex newList = model.index(model.rowCount() - 1);
    const QPersistentModelIndex b = model.index(5);

    // Each state is merged into the one before it. B lives through the first two steps, goes in
    // the empty one and comes back in the last, but as a new row: an index held from before its
    // removal stays invalid.
    const QList<QList<TaskList>> states{
        {{3, "C", 0, 0}, {1, "A", 2, 0}, {2, "B", 0, 0}},  // moved, count changed
        {{2, "B", 0, 0}, {4, "D", 0, 0}},  // removed, added
        {},
        {{5, "E", 1, 1}, {2, "B", 7, 0}},
    };
    for (const QList<TaskList>& lists : states) {
        const QList<SidebarRow> rows = sidebarRows(makeState(1, lists, 0));
        model.setRows(rows);
        EXPECT_EQ(model.rows(), rows);
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(newList.row(), model.rowCount() - 1);
    EXPECT_FALSE(b.isValid());  // B left the lists at the empty state
}

// A shown and active sidebar over its own store and Nav. The sidebar takes both at construction,
// so it must be declared after them; being last it is also destroyed first, while they still
// exist.
struct SidebarWindow {
    AppStore app;
    Nav nav;
    Sidebar sidebar{app.store(), nav};

    SidebarWindow()
    {
        // The state is set once the sidebar exists, so the rows have to reach it through the
        // store's change.
        app.store().setState(demoState());
        sidebar.resize(240, 500);
        sidebar.show();
        sidebar.activateWindow();
        // hasFocus() is true only inside the active window, so the focus checks depend on this
        // wait. GoogleTest's ASSERT macros cannot be used in a constructor; a timeout is recorded
        // as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    }

    // The window system gives the window back its activation once a dialog over it closes.
    void reactivate()
    {
        sidebar.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    }

    // visualRect() answers in the viewport's coordinates, so the point is good for events sent to
    // the viewport, not to the list view itself.
    QPoint centreOf(qsizetype row) const
    {
        return sidebar.listView()->visualRect(sidebar.model().index(int(row))).center();
    }
    void click(qsizetype row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(sidebar.listView()->viewport(), Qt::LeftButton, modifiers, centreOf(row));
    }
};

TEST(SidebarTest, ChoosingARowSetsThePlaceAndAPlaceFromElsewhereMovesTheHighlight)
{
    SidebarWindow w;
    QSignalSpy place(&w.nav, &Nav::placeChanged);
    w.click(4);  // Work
    EXPECT_EQ(w.nav.place(), Place::list(1));
    w.click(4);
    // Choosing the row that is already chosen must not announce the place again, so the count
    // stays at 1 after the second click.
    EXPECT_EQ(place.count(), 1);

    w.click(3);  // the header cannot be chosen
    w.click(7);  // nor the New List row
    EXPECT_EQ(w.nav.place(), Place::list(1));

    w.nav.setPlace(Place::done());
    const QModelIndexList selected = w.sidebar.listView()->selectionModel()->selectedIndexes();
    // The size is asserted first because first() must not be called on an empty list.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 2);

    w.nav.setPlace(Place::list(42));  // no row: nothing highlighted
    EXPECT_TRUE(w.sidebar.listView()->selectionModel()->selectedIndexes().isEmpty());
    // The sidebar empties its highlight here by itself. That must not be taken for the user
    // clearing it, which does write an empty place into Nav, as the Control click below shows.
    EXPECT_EQ(w.nav.place(), Place::list(42));

    // Clearing the highlight leaves no place, which shows as the Inbox.
    w.click(0);
    ASSERT_EQ(w.nav.place(), Place::inbox());
    // A Control click on the selected row takes it out of the selection.
    w.click(0, Qt::ControlModifier);
    EXPECT_EQ(w.nav.place(), std::nullopt);
}

TEST(SidebarTest, ANewStateWritesNothingIntoNav)
{
    SidebarWindow w;
    w.click(5);  // Home
    ASSERT_EQ(w.nav.place(), Place::list(2));
    // The spies come after the click, so they count only what the new states cause.
    QSignalSpy place(&w.nav, &Nav::placeChanged);
    QSignalSpy query(&w.nav, &Nav::queryChanged);

    // Home moves up, Work goes, counts change.
    w.app.store().setState(makeState(8, {{2, "Home", 5, 0}, {3, "Errands", 1, 1}}, 9));
    // Without a state the Home row is gone for a while. The place has to outlast it, so that the
    // highlight can return with the row: Home goes from row 5 to row 4, vanishes, and ends at row
    // 5 behind Errands.
    w.app.store().setState(std::nullopt);
    w.app.store().setState(makeState(9, {{3, "Errands", 1, 1}, {2, "Home", 5, 0}}, 9));
    EXPECT_EQ(place.count(), 0);
    EXPECT_EQ(query.count(), 0);
    EXPECT_EQ(w.nav.place(), Place::list(2));
    const QModelIndexList selected = w.sidebar.listView()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 5);
}

// Works on its own copy, so the caller's state is left alone. The revision rises along with the
// new list, as it would in a server's answer to a change.
State withList(State state, TaskList list)
{
    state.rev += 1;
    state.lists.append(list);
    return state;
}

TEST(SidebarTest, ANewListOpensWhenTheServerAnswersItsName)
{
    SidebarWindow w;
    // The expectation inside the handler runs when the request comes in: the typed blanks must
    // already be off the name. The answer spells it "Groceries", so the new list has to be
    // recognised regardless of case.
    w.app.fake().on("POST", "/lists", [](const FakeTransport::Request& request) {
        EXPECT_EQ(request.json().toObject().value("name").toString(), QStringLiteral("groceries"));
        return FakeTransport::Answer::ok(json::encode(withList(demoState(), {12, "Groceries", 0, 0})));
    });
    w.app.answerRoutineRequests();
    QLineEdit* field = w.sidebar.newListField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("  groceries "));
    QTest::keyClick(field, Qt::Key_Return);
    // The place changes only after the answer has come back, so the event loop has to run until
    // then. The field is emptied and gives up the focus on success.
    runUntil([&] { return w.nav.place() == Place::list(12); });
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(field->hasFocus());
}

TEST(SidebarTest, ANewListOfBlanksSendsNothingAndKeepsTheText)
{
    SidebarWindow w;
    QLineEdit* field = w.sidebar.newListField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    // Settling first gives a wrongly started request the chance to be recorded; without it the
    // empty request list would prove little.
    settle();
    EXPECT_TRUE(w.app.fake().requests().isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("   "));
    EXPECT_TRUE(field->hasFocus());
}

TEST(SidebarTest, ANameTheServerAnswersDifferentlySelectsNothing)
{
    SidebarWindow w;
    w.app.fake().on("POST", "/lists", FakeTransport::Answer::ok(json::encode(withList(demoState(), {12, "Shopping", 0, 0}))));
    w.app.answerRoutineRequests();
    QLineEdit* field = w.sidebar.newListField();
    field->setText(QStringLiteral("Groceries"));
    w.sidebar.submitNewList();
    // demoState() has three lists, so a count of four means that the answer has been stored. The
    // settle() after it leaves time for a selection that must not happen.
    runUntil([&] { return w.app.store().state() && w.app.store().state()->lists.size() == 4; });
    settle();
    // The typed name stays in the field when no list in the answer matches it, and the place
    // remains the Inbox that Nav started with.
    EXPECT_EQ(field->text(), QStringLiteral("Groceries"));
    EXPECT_EQ(w.nav.place(), Place::inbox());
}

TEST(SidebarTest, RisingNewListFocusesTheField)
{
    SidebarWindow w;
    EXPECT_FALSE(w.sidebar.newListField()->hasFocus());
    // newList is a counter, and a rise is the request for focus. Raising it again after the focus
    // has moved to the search field shows that each rise counts, not only the first.
    w.nav.setNewList(w.nav.newList() + 1);
    EXPECT_TRUE(w.sidebar.newListField()->hasFocus());
    w.sidebar.searchField()->setFocus();
    w.nav.setNewList(w.nav.newList() + 1);
    EXPECT_TRUE(w.sidebar.newListField()->hasFocus());
}

TEST(SidebarTest, RenameSendsTheNameTypedForThatListAtThePress)
{
    SidebarWindow w;
    // While holding, the fake records requests but leaves them unanswered, so the first rename is
    // still open when the second begins.
    w.app.fake().setHolding(true);
    const TaskList work = *w.app.store().listByID(1);
    w.sidebar.beginRename(work);
    ASSERT_TRUE(w.sidebar.renameDialog());
    QLineEdit* name = w.sidebar.renameDialog()->findChild<QLineEdit*>("renameListName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Work"));
    // An emptied name is sent as it is: the expected body for list 1 is an empty name, not a
    // skipped request.
    name->setText(QString());
    QPushButton* rename = nullptr;
    for (QPushButton* button : w.sidebar.renameDialog()->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Rename"))
            rename = button;
    }
    ASSERT_NE(rename, nullptr);
    QTest::mouseClick(rename, Qt::LeftButton);
    settle();
    EXPECT_FALSE(w.sidebar.renameDialog());

    // A second rename while the first waits for the server does not change what the first sends.
    w.sidebar.beginRename(*w.app.store().listByID(2));
    w.sidebar.renameDialog()->findChild<QLineEdit*>("renameListName")->setText("House");
    w.sidebar.commitRename();
    settle();

    QStringList bodies;
    // Only the PATCH requests matter here; other traffic is left out so that it cannot upset the
    // comparison.
    for (const FakeTransport::Request& request : w.app.fake().requests()) {
        if (request.method == QLatin1String("PATCH"))
            bodies.append(request.path() + u' ' + QString::fromUtf8(request.body.value_or(QByteArray())));
    }
    EXPECT_EQ(bodies, (QStringList{R"(/lists/1 {"name":""})", R"(/lists/2 {"name":"House"})"}));
}

TEST(SidebarTest, CancellingARenameSendsNothing)
{
    SidebarWindow w;
    w.sidebar.beginRename(*w.app.store().listByID(1));
    w.sidebar.renameDialog()->reject();
    // Committing after the dialog was rejected must find nothing left to rename, so not even a
    // direct call sends a request.
    w.sidebar.commitRename();
    settle();
    EXPECT_TRUE(w.app.fake().requests().isEmpty());
}

TEST(SidebarTest, DeleteAsksWithTheListsTitleAndDeletesOnConfirmation)
{
    SidebarWindow w;
    w.app.fake().setHolding(true);
    w.sidebar.beginDelete(*w.app.store().listByID(1));
    ASSERT_TRUE(w.sidebar.deleteDialog());
    EXPECT_EQ(w.sidebar.deleteDialog()->text(), QStringLiteral("Delete Work and its 4 tasks?"));
    EXPECT_EQ(w.sidebar.deleteDialog()->informativeText(), QStringLiteral("To keep its tasks, move them to the Inbox first."));
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : w.sidebar.deleteDialog()->buttons()) {
        if (button->text() == QLatin1String("Delete"))
            remove = button;
    }
    ASSERT_NE(remove, nullptr);
    remove->click();
    settle();
    EXPECT_FALSE(w.sidebar.deleteDialog());
    // Comparing everything sent, not just looking for the DELETE, also shows that confirming sends
    // it once.
    EXPECT_EQ(w.app.sent(), (QStringList{"DELETE /lists/1"}));
}

// Counterpart of withList(), again on a copy. An id that is not among the lists removes nothing,
// but the revision still rises.
State withoutList(State state, qint64 id)
{
    state.rev += 1;
    state.lists.removeIf([id](const TaskList& list) { return list.id == id; });
    return state;
}

TEST(SidebarTest, AfterADeleteTheKeyboardIsOnTheListBesideTheGoneOneNotInTheNewListField)
{
    SidebarWindow w;
    w.app.fake().on("DELETE", "/lists/3", FakeTransport::Answer::ok(json::encode(withoutList(demoState(), 3))));
    // Each answer is a complete state, so the second must lack list 3 as well as list 1; otherwise
    // the list deleted first would come back.
    w.app.fake().on("DELETE", "/lists/1", FakeTransport::Answer::ok(json::encode(withoutList(withoutList(demoState(), 3), 1))));
    w.app.answerRoutineRequests();
    SidebarListView* list = w.sidebar.listView();
    // Looks the key up by the current row, so the list view must have a current index when this is
    // called.
    const auto currentKey = [&] { return w.sidebar.model().rows()[list->currentIndex().row()].key(); };

    // The last list, chosen and shown: the rows after it are only the New List row.
    w.click(6);
    ASSERT_EQ(w.nav.place(), Place::list(3));
    w.sidebar.beginDelete(*w.app.store().listByID(3));
    // confirmDelete() starts the delete but leaves the dialog open, so reject() closes it
    // afterwards. Closing it does not stop the delete under way.
    w.sidebar.confirmDelete();
    w.sidebar.deleteDialog()->reject();
    w.reactivate();
    runUntil([&] { return !w.app.store().listByID(3); });
    settle();
    EXPECT_FALSE(w.sidebar.newListField()->hasFocus());
    EXPECT_TRUE(list->hasFocus());
    // Errands was the last list and New List cannot be chosen, so the keyboard goes to the list
    // before it, Home.
    EXPECT_EQ(currentKey(), QStringLiteral("list:2"));

    // A list that is not the page shown, with the keyboard elsewhere in the sidebar.
    w.sidebar.searchField()->setFocus();
    w.sidebar.beginDelete(*w.app.store().listByID(1));
    w.sidebar.confirmDelete();
    w.sidebar.deleteDialog()->reject();
    w.reactivate();
    runUntil([&] { return !w.app.store().listByID(1); });
    settle();
    EXPECT_TRUE(list->hasFocus());
    // This time list:2 is reached from the other side: it is the row after the deleted Work. The
    // focus moves there from the search field too.
    EXPECT_EQ(currentKey(), QStringLiteral("list:2"));
}

TEST(SidebarTest, AContextClickShowsTheMenuAndLeavesThePlaceAlone)
{
    SidebarWindow w;
    w.click(0);
    w.nav.setQuery(QStringLiteral("milk"));
    QSignalSpy place(&w.nav, &Nav::placeChanged);
    QWidget* viewport = w.sidebar.listView()->viewport();
    const QPoint home = w.centreOf(5);
    // The test's press and release do not bring a context menu event with them, so it is sent
    // separately at the same point. The press matters as well: it must not select row 5.
    QTest::mousePress(viewport, Qt::RightButton, {}, home);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, home);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, home, viewport->mapToGlobal(home));
    QApplication::sendEvent(viewport, &menuEvent);

    // The event returns while the menu is still open, so the menu can be picked up as the active
    // popup and has to be closed by hand.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles.append(action->text());
    // The empty title is the separator in front of Delete.
    EXPECT_EQ(titles, (QStringList{"Rename…", "Move All to Inbox", "", "Delete…"}));
    menu->close();
    EXPECT_EQ(place.count(), 0);
    EXPECT_EQ(w.nav.place(), Place::inbox());
    EXPECT_EQ(w.nav.query(), QStringLiteral("milk"));
    const QModelIndexList selected = w.sidebar.listView()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 0);
}

TEST(SidebarTest, MoveAllToInboxAsksNothing)
{
    SidebarWindow w;
    w.app.fake().setHolding(true);
    w.sidebar.moveAllToInbox(*w.app.store().listByID(2));
    settle();
    // Nothing is confirmed between the call and this check, so the request must have gone out
    // directly.
    EXPECT_EQ(w.app.sent(), (QStringList{"POST /lists/2/move-to-inbox"}));
}

TEST(SidebarTest, DraggingAListRowReordersTheLists)
{
    SidebarWindow w;
    w.app.fake().setHolding(true);
    QWidget* viewport = w.sidebar.listView()->viewport();
    // Errands (row 6) above Work (row 4).
    const QPoint from = w.centreOf(6);
    const QRect work = w.sidebar.listView()->visualRect(w.sidebar.model().index(4));
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The moves name no changed button but the left one as held down, which is how a move during a
    // drag looks. The first one carries the pointer far from the press on row 6; the second puts
    // it 2 pixels below the top edge of Work, which means the gap above row 4. The release is at
    // that same point.
    QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), work.top() + 8), viewport->mapToGlobal(QPointF(from.x(), work.top() + 8)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QMouseEvent move2(QEvent::MouseMove, QPointF(from.x(), work.top() + 2), viewport->mapToGlobal(QPointF(from.x(), work.top() + 2)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move2);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(from.x(), work.top() + 2));
    settle();
    // The first list moved goes first with nothing above it.
    ASSERT_FALSE(w.app.fake().requests().isEmpty());
    const FakeTransport::Request& request = w.app.fake().requests().first();
    EXPECT_EQ(request.method + u' ' + request.path(), QStringLiteral("PATCH /lists/3"));
    EXPECT_EQ(request.body.value_or(QByteArray()), QByteArray(R"({"after":null})"));
}

} // namespace

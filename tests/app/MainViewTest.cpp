/*
 * Checks how the main view follows Nav, the store and the user's settings. The first tests cover
 * the plain functions that choose a page, decide whether it may be kept, notice a vanished list
 * and work out the inspector's content. The rest use a real window, mostly through MainFixture:
 * they change Nav or the store, let the event loop turn and look at the page that results. Timing
 * is part of what they check: clearing the query and selection and leaving a vanished list happen
 * within the call, while the page itself changes on the next turn.
 */
#include "app/MainView.h"

#include "app/AppTestSupport.h"

#include "app/Commands.h"

#include "api/RecordsJson.h"
#include "app/SearchField.h"
#include "app/Sidebar.h"
#include "editor/Editor.h"
#include "editor/FormTextField.h"
#include "platform/ScenePhase.h"
#include "platform/UserDefaults.h"
#include "screens/SearchResults.h"
#include "screens/TaskScreen.h"
#include "support/RunTask.h"
#include "ui/TaskListView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Place = Nav::Place;
using Page = Route::Page;

// The search text decides first and the place second. Trimming serves just to find out whether
// there is text to search for; the route receives it as typed.
TEST(MainViewTest, RoutesByPlaceAndSearchText)
{
    struct Case {
        std::optional<Place> place;
        QString query;
        Route route;
    };
    const Case cases[] = {
        {std::nullopt, "", {Page::task, "inbox"}},
        {Place::inbox(), "", {Page::task, "inbox"}},
        {Place::lists(), "", {Page::lists, ""}},
        {Place::done(), "", {Page::done, ""}},
        {Place::list(7), "", {Page::task, "list:7"}},
        {Place::list(7), " \t\u00a0", {Page::task, "list:7"}},  // only spaces and tabs: the place's page
        {Place::list(7), " milk ", {Page::search, " milk "}},  // handed on as typed
        {Place::done(), "\n", {Page::search, "\n"}},  // line breaks are not trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(routeDetail(c.place, c.query), c.route);
    }
}

// A page's identity is its place while the search text is empty, and one shared value without a
// place as soon as the text holds a character, even a space. Keeping a page takes both the same
// identity and the same kind of page.
TEST(MainViewTest, PagesKeepTheirIdentityWhileTheSearchTextHoldsCharacters)
{
    EXPECT_EQ(pageIdentity(Place::list(3), ""), PageIdentity(Place::list(3)));
    // Two kinds of nothing are told apart: an identity that holds "no place chosen", and an
    // identity that holds nothing, which is what a page has while there is search text.
    EXPECT_EQ(pageIdentity(std::nullopt, ""), PageIdentity(std::optional<Place>()));
    EXPECT_NE(pageIdentity(std::nullopt, ""), pageIdentity(std::nullopt, " "));
    EXPECT_EQ(pageIdentity(Place::list(3), " "), PageIdentity());

    const auto keeps = [](std::optional<Place> p1, QString q1, std::optional<Place> p2, QString q2) {
        return keepsPage(routeDetail(p1, q1), pageIdentity(p1, q1), routeDetail(p2, q2), pageIdentity(p2, q2));
    };
    EXPECT_TRUE(keeps(Place::list(3), "m", Place::list(3), "mi"));  // typing keeps one results page
    EXPECT_FALSE(keeps(Place::list(3), "", Place::list(3), " "));  // the first space rebuilds
    EXPECT_FALSE(keeps(Place::list(3), " ", Place::list(3), ""));  // and deleting it again
    // The identity is the same on both sides here, since both texts hold characters. The kind of
    // page is what differs: " " still shows the list, " m" shows results.
    EXPECT_FALSE(keeps(Place::list(3), " ", Place::list(3), " m"));  // from the place's page to results
    EXPECT_FALSE(keeps(Place::list(3), "", Place::list(4), ""));
    // Both route to the Inbox's tasks, so the identity alone forces the new page.
    EXPECT_FALSE(keeps(std::nullopt, "", Place::inbox(), ""));  // none and the Inbox are two places
    EXPECT_TRUE(keeps(Place::done(), "", Place::done(), ""));
}

// Places that are not lists never vanish in these cases, whether or not there is a state. A list
// counts as vanished when the state does not name it.
TEST(MainViewTest, PlacesVanishWithTheirList)
{
    const State state = makeState(1, {{4, "Work", 0, 0}}, 0);
    EXPECT_FALSE(placeVanished(Place::list(4), state));
    EXPECT_TRUE(placeVanished(Place::list(5), state));
    // Without a state no list can be found, so this answers true. A caller that wants to wait for
    // the first state has to check for that itself; the main view does wait, as a later test
    // shows.
    EXPECT_TRUE(placeVanished(Place::list(4), std::nullopt));
    EXPECT_FALSE(placeVanished(Place::inbox(), std::nullopt));
    EXPECT_FALSE(placeVanished(std::nullopt, state));
}

// The inspector counts the selected tasks it can find and not the selected ids. An id that no view
// contains is passed over.
TEST(MainViewTest, InspectorContentCountsTheSelectedTasksFound)
{
    AppStore app;
    app.store().setViews(demoViews());
    const QUuid plumber = taskId("Call the plumber");
    const QUuid report = taskId("Draft the quarterly report");
    const QUuid gone = QUuid::createUuid();

    EXPECT_EQ(inspectorContent(app.store(), {}), (InspectorContent{std::nullopt, 0}));
    EXPECT_EQ(inspectorContent(app.store(), {gone}), (InspectorContent{std::nullopt, 0}));
    // Two ids are selected but one is unknown, so this is treated as a single task and the editor
    // can show it.
    const InspectorContent one = inspectorContent(app.store(), {plumber, gone});
    ASSERT_TRUE(one.task);
    EXPECT_EQ(one.task->title, QStringLiteral("Call the plumber"));
    EXPECT_EQ(inspectorContent(app.store(), {plumber, report}), (InspectorContent{std::nullopt, 2}));

    EXPECT_EQ(inspectorText(0), QStringLiteral("No Task Selected"));
    EXPECT_EQ(inspectorText(2), QStringLiteral("2 Tasks Selected"));
}

// A MainView in a window named "main", over the demo data, with a scene phase the test sets.
struct MainFixture {
    // The store, Nav and the phase come before the window so that they outlive it: members are
    // destroyed in reverse order, and the main view inside the window was given all three.
    AppStore app{true, Store::Kept{demoState(), demoViews()}};
    Nav nav;
    ScenePhase phase;
    QMainWindow window;
    MainView* main = nullptr;

    explicit MainFixture(int width = 1000)
    {
        // The setting is shared by the whole process, so it is turned off before the view reads
        // it, and again when the fixture goes.
        UserDefaults::standard().setValue(UserDefaults::inspector, false);
        app.answerRoutineRequests();
        window.setObjectName(QStringLiteral("main"));
        main = new MainView(app.store(), nav, phase);
        // The window takes ownership of the main view here, which is why the fixture keeps a plain
        // pointer and never deletes it.
        window.setCentralWidget(main);
        window.resize(width, 600);
        // From the corner of the screen the window has room to grow to the right, which the
        // inspector tests need.
        window.move(0, 0);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~MainFixture() { UserDefaults::standard().setValue(UserDefaults::inspector, false); }

    // The page follows Nav on the next turn of the event loop.
    static void nextTurn() { QCoreApplication::processEvents(); }

    // Pages waiting for their deferred deletion are hidden: count the shown ones.
    template <class T>
    int shownPages() const
    {
        int shown = 0;
        for (T* page : main->findChildren<T*>()) {
            // isHidden() tells whether the page itself was hidden, independent of whether its
            // window is on screen.
            if (!page->isHidden())
                ++shown;
        }
        return shown;
    }
};

// The first letter replaces the Inbox by a results page, and further letters must reach that same
// page. Rebuilding it for each letter would throw away its state while the user types.
TEST(MainViewTest, TypingASearchKeepsOneResultsPage)
{
    MainFixture f;
    ASSERT_NE(qobject_cast<TaskScreen*>(f.main->page()), nullptr);
    SearchField* field = f.main->sidebar()->searchField();
    field->setFocus();

    QTest::keyClick(field, Qt::Key_M);
    f.nextTurn();
    auto* results = qobject_cast<SearchResults*>(f.main->page());
    ASSERT_NE(results, nullptr);
    // A guarded pointer, because the end of the test has to see that the page was really deleted
    // and not just hidden.
    const QPointer<SearchResults> kept(results);
    QTest::keyClicks(field, QStringLiteral("ilk"));
    f.nextTurn();
    EXPECT_EQ(f.main->page(), kept.data());
    EXPECT_EQ(kept->query(), QStringLiteral("milk"));
    EXPECT_EQ(f.shownPages<SearchResults>(), 1);
    EXPECT_TRUE(field->hasFocus());

    // Four presses for the four letters of "milk", with a single turn afterwards: the view goes
    // from results to the Inbox in one step.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
    f.nextTurn();
    auto* inbox = qobject_cast<TaskScreen*>(f.main->page());
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->key(), QStringLiteral("inbox"));
    // A replaced page is deleted later and not at once, so the pointer becomes null after these
    // further rounds.
    settle();
    EXPECT_TRUE(kept.isNull());
}

TEST(MainViewTest, OnlySpacesShowThePlacePageRebuiltOnTheFirstSpaceAndOnItsRemoval)
{
    MainFixture f;
    f.nav.setPlace(Place::list(1));
    f.nextTurn();
    QPointer<QWidget> first = f.main->page();
    f.nav.setQuery(QStringLiteral(" "));
    f.nextTurn();
    QPointer<QWidget> second = f.main->page();
    ASSERT_NE(qobject_cast<TaskScreen*>(second.data()), nullptr);
    // The route is still list 1, yet the page is a new one, because the first character changes
    // the page's identity.
    EXPECT_NE(first.data(), second.data());
    EXPECT_EQ(qobject_cast<TaskScreen*>(second.data())->key(), QStringLiteral("list:1"));
    f.nav.setQuery(QStringLiteral("  "));
    f.nextTurn();
    // From one space to two neither the route nor the identity changes, so the page stays.
    EXPECT_EQ(f.main->page(), second.data());
    f.nav.setQuery(QString());
    f.nextTurn();
    EXPECT_NE(f.main->page(), second.data());
}

TEST(MainViewTest, APlaceChangeClearsQuerySelectionAndRenameInThatOrderAndRebuilds)
{
    MainFixture f;
    f.nav.setPlace(Place::list(1));
    f.nextTurn();
    QPointer<QWidget> work = f.main->page();
    f.nav.setQuery(QStringLiteral("report"));
    f.nav.setSelection({taskId("Draft the quarterly report")});
    f.nav.setRenaming(taskId("Draft the quarterly report"));
    QStringList order;
    // The recorders are connected after the query, the selection and the renaming were set, so
    // they record just what the change of place causes.
    QObject::connect(&f.nav, &Nav::queryChanged, [&] { order.append("query"); });
    QObject::connect(&f.nav, &Nav::selectionChanged, [&] { order.append("selection"); });
    QObject::connect(&f.nav, &Nav::renamingChanged, [&] { order.append("renaming"); });

    f.nav.setPlace(Place::list(2));
    // Checked before the event loop turns: the three are cleared inside setPlace(), and the new
    // page is built afterwards from a Nav that is already clean.
    EXPECT_EQ(order, (QStringList{"query", "selection", "renaming"}));
    f.nextTurn();
    auto* home = qobject_cast<TaskScreen*>(f.main->page());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->key(), QStringLiteral("list:2"));
    EXPECT_EQ(f.shownPages<SearchResults>(), 0);
    // The old page may still exist as a hidden child waiting for deletion, so the shown pages are
    // counted.
    EXPECT_EQ(f.shownPages<TaskPage>(), 1);

    // The same place again changes nothing.
    f.nav.setSelection({taskId("Water the plants")});
    // Setting the place it already has must not count as a change, or the selection made on the
    // line before would be lost.
    f.nav.setPlace(Place::list(2));
    f.nextTurn();
    EXPECT_EQ(f.nav.selection().size(), 1);
    EXPECT_EQ(f.main->page(), home);
}

// A new page's list takes over the focus when the old page's list had it, so the keyboard keeps
// working across places. If another widget has the focus, a page change must not take it away.
TEST(MainViewTest, TheTaskListHasTheFocusFirstAndKeepsItAcrossPages)
{
    MainFixture f;
    auto* inbox = qobject_cast<TaskPage*>(f.main->page());
    ASSERT_NE(inbox, nullptr);
    EXPECT_TRUE(inbox->list()->hasFocus());
    f.nav.setPlace(Place::done());
    f.nextTurn();
    auto* done = qobject_cast<TaskPage*>(f.main->page());
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->list()->hasFocus());

    // Focus elsewhere stays where it is.
    f.main->sidebar()->searchField()->setFocus();
    f.nav.setPlace(Place::lists());
    f.nextTurn();
    EXPECT_TRUE(f.main->sidebar()->searchField()->hasFocus());
}

// A page offers its toolbar items by adding actions to itself, even after it is shown; the main
// view mirrors them into the toolbar in the same order, in front of Details. They leave the
// toolbar when the page removes them or is replaced.
TEST(MainViewTest, APagesOwnActionsStandInTheToolbarBeforeDetailsWhileItIsShown)
{
    MainFixture f;
    QToolBar* toolbar = f.main->findChild<QToolBar*>(QStringLiteral("mainToolbar"));
    ASSERT_NE(toolbar, nullptr);
    QWidget* page = f.main->page();
    auto* plain = new QAction(QStringLiteral("Plain"), page);
    page->addAction(plain);
    auto* menu = new QAction(QStringLiteral("Menu"), page);
    menu->setMenu(new QMenu(page));
    page->addAction(menu);
    QList<QAction*> actions = toolbar->actions();
    // Guards the next line, which compares the last three entries.
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions.mid(actions.size() - 3), (QList<QAction*>{plain, menu, f.main->detailsAction()}));
    auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(menu));
    ASSERT_NE(button, nullptr);
    // An action with a menu must open it on a simple click, without the delay of a long press.
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);

    page->removeAction(plain);
    EXPECT_FALSE(toolbar->actions().contains(plain));
    f.nav.setPlace(Place::done());
    f.nextTurn();
    EXPECT_FALSE(toolbar->actions().contains(menu));
    EXPECT_EQ(toolbar->actions().last(), f.main->detailsAction());
}

TEST(MainViewTest, TheShownListVanishingSendsNavToTheInbox)
{
    MainFixture f;
    f.nav.setPlace(Place::list(2));
    f.nav.setSelection({taskId("Water the plants")});
    State without = demoState();
    without.rev = 8;
    // Index 1 is the second entry of the demo lists, the one with id 2 that is being shown.
    without.lists.removeAt(1);
    f.app.store().setState(without);
    // Nav moves within setState(), before a turn of the event loop, and the selection is emptied
    // with it. The page follows afterwards.
    EXPECT_EQ(f.nav.place(), Place::inbox());
    EXPECT_TRUE(f.nav.selection().isEmpty());
    f.nextTurn();
    auto* inbox = qobject_cast<TaskScreen*>(f.main->page());
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->key(), QStringLiteral("inbox"));
}

TEST(MainViewTest, APlaceCommandWhileSearchingBuildsOnlyTheNewPlacesPage)
{
    MainFixture f;
    f.nav.setPlace(Place::list(1));
    f.nav.setQuery(QStringLiteral("milk"));
    // Lets the list's own page be deleted, so that the count below starts from no task pages.
    settle();
    ASSERT_NE(qobject_cast<SearchResults*>(f.main->page()), nullptr);
    ASSERT_TRUE(f.main->findChildren<TaskScreen*>().isEmpty());

    // Clearing the query first would show the list's page for a moment, loading its tasks.
    goTo(f.nav, Place::inbox());
    f.nextTurn();
    // findChildren() also returns hidden pages that wait for deletion. If a page for list 1 had
    // been built in between, there would be two here instead of one.
    const QList<TaskScreen*> built = f.main->findChildren<TaskScreen*>();
    ASSERT_EQ(built.size(), 1);
    EXPECT_EQ(built.first(), f.main->page());
    EXPECT_EQ(built.first()->key(), QStringLiteral("inbox"));
}

// A place restored from an earlier run can name a list that is gone. The constructor settles this
// itself, together with the query and selection that belonged to it, so the first page built is
// already the Inbox.
TEST(MainViewTest, AKeptPlaceOfAListTheAccountLacksGoesToTheInboxWhenTheViewIsMade)
{
    AppStore app{true, Store::Kept{demoState(), demoViews()}};
    app.answerRoutineRequests();
    Nav nav;
    nav.setPlace(Place::list(42));
    nav.setQuery(QStringLiteral("milk"));
    nav.setSelection({taskId("Call the plumber")});
    ScenePhase phase;
    MainView main(app.store(), nav, phase);
    EXPECT_EQ(nav.place(), Place::inbox());
    EXPECT_TRUE(nav.query().isEmpty());
    EXPECT_TRUE(nav.selection().isEmpty());
    // No window is shown and no event loop turns here: the first page exists as soon as the view
    // is constructed.
    auto* inbox = qobject_cast<TaskScreen*>(main.page());
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->key(), QStringLiteral("inbox"));

    // A list the account has stays.
    nav.setPlace(Place::list(2));
    // A second view over the same Nav repeats the check of the constructor with a list that the
    // demo state contains.
    MainView again(app.store(), nav, phase);
    EXPECT_EQ(nav.place(), Place::list(2));
}

TEST(MainViewTest, WithoutAStateTheFirstStateDecidesAKeptPlaceEvenWithoutLists)
{
    // Nothing is kept for this store, so the view is made before there is a state.
    AppStore app;
    app.answerRoutineRequests();
    Nav nav;
    nav.setPlace(Place::list(2));
    ScenePhase phase;
    MainView main(app.store(), nav, phase);
    // With no state yet nobody can say whether list 2 exists, so the place has to wait.
    EXPECT_EQ(nav.place(), Place::list(2));
    // A state with an empty list of lists is still an answer: list 2 is not in it, and Nav goes to
    // the Inbox.
    app.store().setState(makeState(1, {}, 0));
    EXPECT_EQ(nav.place(), Place::inbox());
}

// Guards against a refresh that moves the user. Counts, the order of lists and the content of
// views may change, but as long as the shown list exists, Nav sends none of its signals and the
// page object stays the same.
TEST(MainViewTest, ARefreshThatChangesCountsAndViewsWritesNothingIntoNav)
{
    MainFixture f;
    f.nav.setPlace(Place::list(1));
    f.nav.setSelection({taskId("Draft the quarterly report")});
    // Work still outstanding from choosing the place is finished before the spies listen.
    settle();
    QWidget* page = f.main->page();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // The signals share one signature, so their addresses fit in one list. Each spy is held by a
    // pointer because a QSignalSpy cannot be copied into the vector.
    for (auto signal : {&Nav::placeChanged, &Nav::queryChanged, &Nav::selectionChanged, &Nav::renamingChanged,
                        &Nav::findChanged, &Nav::newListChanged})
        spies.push_back(std::make_unique<QSignalSpy>(&f.nav, signal));

    State next = demoState();
    next.rev = 9;
    next.counts.inbox = 11;
    next.lists[0].open = 5;
    // The swap leaves list 1, the shown one, in its position and changes the order of the other
    // two.
    std::swap(next.lists[1], next.lists[2]);
    f.app.store().setState(next);
    f.app.store().editViews([](Store::Views& views) {
        // Inside the lambda a failing ASSERT leaves just the lambda; it protects the access to the
        // first task on the next line.
        ASSERT_FALSE(views[QStringLiteral("list:1")].isEmpty());
        // The first task gets a new title while its id stays, so the selection, which holds ids,
        // must not be touched.
        views[QStringLiteral("list:1")][0].title = QStringLiteral("Draft the yearly report");
        views[QStringLiteral("list:1")].append(makeTask(QStringLiteral("New from the server"), 1));
    });
    settle();
    for (const auto& spy : spies)
        EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(f.main->page(), page);
}

TEST(MainViewTest, TheInspectorShowsTheEditorForOneTaskAndCountsOtherwise)
{
    MainFixture f;
    // The setting is the switch itself: writing it opens the inspector at once, without a call to
    // the main view.
    UserDefaults::standard().setValue(UserDefaults::inspector, true);
    EXPECT_FALSE(f.main->inspector()->isHidden());
    EXPECT_EQ(f.main->inspectorLabel()->text(), QStringLiteral("No Task Selected"));

    f.nav.setSelection({taskId("Call the plumber")});
    // The editor is there as soon as the selection is set; unlike the page, it does not wait for
    // the next turn.
    ASSERT_NE(f.main->editor(), nullptr);
    EXPECT_EQ(f.main->editor()->titleField()->text(), QStringLiteral("Call the plumber"));
    QPointer<EditorForm> first = f.main->editor();

    f.nav.setSelection({taskId("Renew passport")});
    EXPECT_NE(f.main->editor(), first.data());  // another task: a fresh editor

    // Three ids are selected and one of them is unknown, so the text speaks of two tasks and the
    // editor gives way to the label.
    f.nav.setSelection({taskId("Renew passport"), taskId("Call the plumber"), QUuid::createUuid()});
    EXPECT_EQ(f.main->editor(), nullptr);
    EXPECT_EQ(f.main->inspectorLabel()->text(), QStringLiteral("2 Tasks Selected"));
    EXPECT_FALSE(f.main->inspectorLabel()->isHidden());
}

TEST(MainViewTest, TheInspectorSavesItsEditorBeforeItShowsAnotherTaskAndWhenItCloses)
{
    MainFixture f;
    UserDefaults::standard().setValue(UserDefaults::inspector, true);
    // Gives the field the focus and replaces its whole text, as typing would. Nothing here commits
    // the text, so the saving has to come from what happens next.
    const auto retitle = [&](const QString& title) {
        FormTextField* field = f.main->editor()->titleField();
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        field->textCursor().insertText(title);
    };
    const auto titleOf = [&](const QString& name) { return f.app.store().taskByID(taskId(name))->title; };

    f.nav.setSelection({taskId("Call the plumber")});
    retitle(QStringLiteral("Call the plumber today"));
    // The new selection is set while the field is still being edited. The old editor must write
    // its title before it is replaced, or the text would be lost.
    f.nav.setSelection({taskId("Renew passport")});  // the typing field still has the focus
    EXPECT_EQ(titleOf("Call the plumber"), QStringLiteral("Call the plumber today"));
    ASSERT_NE(f.main->editor(), nullptr);
    EXPECT_EQ(f.main->editor()->task().id, taskId("Renew passport"));

    retitle(QStringLiteral("Renew passport soon"));
    // Closing the inspector is the second way an editor goes away, and it has to save in the same
    // manner.
    f.main->inspectorCloseButton()->click();
    EXPECT_EQ(titleOf("Renew passport"), QStringLiteral("Renew passport soon"));
    settle();
    // One request for each of the two retitled tasks: an editor that saves on losing the focus and
    // again on going away must not send the change twice.
    EXPECT_EQ(f.app.sent().filter(QStringLiteral("PATCH /tasks/")).size(), 2);
}

// The window is narrow at 700, so opening the inspector has to widen it, and the widening must
// come before the setting changes. Closing leaves the window at its new size.
TEST(MainViewTest, DetailsWidensTheWindowBeforeTheInspectorOpensAndClosesItWithout)
{
    MainFixture f(700);
    const int widthBefore = f.window.frameGeometry().width();
    bool widerWhenOpened = false;
    // The window serves as the context object, so the connection ends with it and the lambda
    // cannot run later with references to variables that are gone. UserDefaults outlives this
    // test.
    QObject::connect(&UserDefaults::standard(), &UserDefaults::valueChanged, &f.window, [&](const QString& key) {
        // Takes the measurement at the very moment the setting turns on; looking at the width
        // afterwards could not tell which came first.
        if (key == UserDefaults::inspector && UserDefaults::standard().boolValue(key, false))
            widerWhenOpened = f.window.frameGeometry().width() > widthBefore;
    });
    f.main->detailsAction()->trigger();
    EXPECT_TRUE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));
    EXPECT_TRUE(widerWhenOpened);
    EXPECT_FALSE(f.main->inspector()->isHidden());
    EXPECT_EQ(f.main->detailsAction()->toolTip(), QStringLiteral("Show or hide the selected task's details"));

    const QRect frame = f.window.frameGeometry();
    f.main->detailsAction()->trigger();
    EXPECT_FALSE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));
    EXPECT_TRUE(f.main->inspector()->isHidden());
    // The frame is compared with the one from after the opening, so closing neither shrinks nor
    // moves the window.
    EXPECT_EQ(f.window.frameGeometry(), frame);
}

TEST(MainViewTest, TheInspectorsOwnCloseControlClosesItAndRemembersThat)
{
    MainFixture f(900);
    UserDefaults::standard().setValue(UserDefaults::inspector, true);
    ASSERT_FALSE(f.main->inspector()->isHidden());
    const QRect frame = f.window.frameGeometry();

    f.main->inspectorCloseButton()->click();
    // The fallback is true here, so a result of false proves that the value was stored and not
    // merely missing.
    EXPECT_FALSE(UserDefaults::standard().boolValue(UserDefaults::inspector, true));
    EXPECT_TRUE(f.main->inspector()->isHidden());
    EXPECT_EQ(f.window.frameGeometry(), frame);
}

// The window is put together by hand because MainFixture turns the inspector off before it builds
// the view, and this test needs it on from the start.
TEST(MainViewTest, AnInspectorLeftOpenWidensTheWindowOnTheNextTurnAfterItAppears)
{
    UserDefaults::standard().setValue(UserDefaults::inspector, true);
    AppStore app{true, Store::Kept{demoState(), demoViews()}};
    app.answerRoutineRequests();
    Nav nav;
    ScenePhase phase;
    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.setCentralWidget(new MainView(app.store(), nav, phase));
    window.resize(700, 500);
    window.show();
    EXPECT_EQ(window.width(), 700);  // not during the update that shows it
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The widening is deferred until after the window has appeared; this turn lets it run.
    QCoreApplication::processEvents();
    EXPECT_GT(window.frameGeometry().width(), 700);
    UserDefaults::standard().setValue(UserDefaults::inspector, false);
}

// Drags the splitter handle before the column `index` by dx.
void dragHandle(QSplitter& splitter, int index, int dx)
{
    // In a QSplitter the handle with a given index lies in front of the widget with that index, so
    // 1 moves the edge between sidebar and detail and 2 the one between detail and inspector.
    QSplitterHandle* handle = splitter.handle(index);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    const QPoint to = from + QPoint(dx, 0);
    // The move is built by hand so that it carries the left button as held down. A splitter handle
    // ignores moves without it.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), handle->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
}

TEST(MainViewTest, AtTheSmallestWindowWithTheInspectorTheDetailKeepsAbout240)
{
    MainFixture f(MainView::minimumWidth);
    UserDefaults::standard().setValue(UserDefaults::inspector, true);
    settle();
    // The sizes below mean something just as long as the window really stayed at its minimum and
    // was not widened for the inspector.
    ASSERT_EQ(f.main->width(), MainView::minimumWidth);
    // The order is sidebar, detail, inspector. The three lower bounds checked here add up to 180 +
    // 236 + 260 = 676.
    const QList<int> sizes = f.main->splitter()->sizes();
    EXPECT_EQ(sizes[0], 180);  // the sidebar gave way to its least
    EXPECT_GE(sizes[1], 236);
    EXPECT_GE(sizes[2], 260);
}

TEST(MainViewTest, ColumnsMovedByTheUserAreReportedAndTheInspectorOpensAtItsLastWidth)
{
    MainFixture f(1000);
    QSignalSpy changed(f.main, &MainView::columnsChanged);
    UserDefaults::standard().setValue(UserDefaults::inspector, true);
    settle();
    // Moving the first handle right by 30 widens the sidebar, and moving the second left by 40
    // widens the inspector. The expected 250 and 340 therefore mean starting widths of about 220
    // and 300.
    dragHandle(*f.main->splitter(), 1, 30);
    dragHandle(*f.main->splitter(), 2, -40);
    EXPECT_GE(changed.count(), 2);
    const WindowColumns moved = f.main->columns();
    // Taken before the inspector closes, so it can be compared with the width after reopening.
    const QList<int> sizes = f.main->splitter()->sizes();
    EXPECT_EQ(moved.sidebarWidth, sizes[0]);
    EXPECT_NEAR(sizes[0], 250, 3);  // the handle's grip reaches a little past its hairline
    EXPECT_EQ(moved.inspectorWidth, sizes[2]);
    EXPECT_NEAR(sizes[2], 340, 3);

    UserDefaults::standard().setValue(UserDefaults::inspector, false);
    UserDefaults::standard().setValue(UserDefaults::inspector, true);
    // Switching the setting off and on again has to bring back the width the user dragged, not the
    // one the inspector first had.
    EXPECT_EQ(f.main->splitter()->sizes()[2], sizes[2]);

    f.main->setSidebarShown(false);
    EXPECT_FALSE(f.main->columns().sidebarShown);
    EXPECT_EQ(f.main->columns().sidebarWidth, sizes[0]);  // kept for when it shows again

    // Widths from another run are brought into their columns' range.
    f.main->setColumns(WindowColumns{900, 10, true});
    EXPECT_EQ(f.main->columns(), (WindowColumns{320, 260, true}));
}

// The loop needs both an active scene and a shown view. Each start asks for the state once and
// then sleeps, so counting the requests tells how often it was started.
TEST(MainViewTest, TheRefreshLoopRunsWhileTheSceneIsActiveAndTheViewShown)
{
    MainFixture f;
    settle();
    const auto stateRequests = [&] { return f.app.sent().count(QStringLiteral("GET /state")); };
    // The window is active by now, yet nothing was asked: the loop listens to the ScenePhase the
    // test controls and not to the window.
    EXPECT_EQ(stateRequests(), 0);
    f.phase.setActive(true);
    // Waiting for the sleep means that the first request has been answered, so the count below is
    // settled.
    runUntil([&] { return f.main->refreshLoop().sleeping(); });
    EXPECT_EQ(stateRequests(), 1);

    f.phase.setActive(false);
    EXPECT_FALSE(f.main->refreshLoop().active());
    f.phase.setActive(true);
    // Becoming active again refreshes at once with a second request instead of waiting out the
    // rest of the earlier sleep.
    runUntil([&] { return stateRequests() == 2 && f.main->refreshLoop().sleeping(); });

    f.main->hide();  // the main view going away (sign-out) ends the loop
    EXPECT_FALSE(f.main->refreshLoop().active());
    // The loop was asleep when the view was hidden; the sleep itself has to end too, or it would
    // wake for a view that is gone.
    EXPECT_FALSE(f.main->refreshLoop().sleeping());
}

} // namespace

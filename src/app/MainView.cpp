/*
 * Lays out the signed-in window as a toolbar, a sync bar and a splitter of three columns, and
 * keeps the middle and right columns in step with Nav and the Store. A change of place or query
 * queues one route, which either updates the present page or replaces it together with its toolbar
 * actions. A change of selection or of the cached views decides between an editor and a line of
 * text in the inspector. Whether the inspector is open lives in UserDefaults: its controls write
 * the setting, and the view follows the change signal.
 */
#include "app/MainView.h"

#include "api/TextRules.h"
#include "app/Sidebar.h"
#include "app/SyncBar.h"
#include "app/ToastBar.h"
#include "editor/Editor.h"
#include "platform/ScenePhase.h"
#include "platform/UserDefaults.h"
#include "platform/WindowSystem.h"
#include "screens/DoneScreen.h"
#include "screens/ListsScreen.h"
#include "screens/SearchResults.h"
#include "screens/TaskScreen.h"
#include "store/Store.h"
#include "ui/Style.h"
#include "ui/Symbols.h"
#include "ui/TaskListView.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The minimum and maximum are set on the widgets and also bound the widths taken over in
// setColumns. The ideal stands in for a width that was not kept.
constexpr int sidebarMinimum = 180;
constexpr int sidebarIdeal = 220;
constexpr int sidebarMaximum = 320;
constexpr int inspectorMinimum = 260;
constexpr int inspectorIdeal = 300;
constexpr int inspectorMaximum = 420;
// The splitter's handles are hairlines; Qt widens their grip beyond what they draw.
constexpr int handleWidth = 1;

// The detail column: the routed page on the page colour, read at paint time so a theme switch
// recolours it.
class DetailArea final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::page(Style::isDark(palette())));
    }
};

// Text in the secondary style, recoloured whenever the application's palette changes.
class SecondaryLabel final : public QLabel {
public:
    explicit SecondaryLabel(QWidget* parent)
        : QLabel(parent)
    {
        recolour();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            recolour();
    }

private:
    void recolour()
    {
        const QColor colour = SystemColor::secondaryLabel(Style::isDark(palette()));
        // setPalette sends a PaletteChange, which leads back here through changeEvent. Stopping
        // once the colour is right ends that recursion after one round.
        if (palette().color(QPalette::WindowText) == colour)
            return;
        QPalette shaded = palette();
        shaded.setColor(QPalette::WindowText, colour);
        setPalette(shaded);
    }
};

bool inspectorOpen()
{
    return UserDefaults::standard().boolValue(UserDefaults::inspector, false);
}

// Only writes the setting. The column itself opens or closes in showInspector, which runs on
// valueChanged.
void setInspectorOpen(bool open)
{
    UserDefaults::standard().setValue(UserDefaults::inspector, open);
}

} // namespace

Route routeDetail(const std::optional<Nav::Place>& place, const QString& query)
{
    // The trimming serves the test alone. A query of two spaces falls through to the place, while
    // " milk " opens the results with its blanks kept.
    if (!trimBlanks(query).isEmpty())
        return {Route::Page::search, query};
    // Must come before the switch, which dereferences place.
    if (!place)
        return {Route::Page::task, placeKey(place)};
    switch (place->kind) {
    case Nav::Place::Kind::lists:
        return {Route::Page::lists, QString()};
    case Nav::Place::Kind::done:
        return {Route::Page::done, QString()};
    case Nav::Place::Kind::inbox:
    case Nav::Place::Kind::list:
        break;
    }
    return {Route::Page::task, placeKey(place)};
}

PageIdentity pageIdentity(const std::optional<Nav::Place>& place, const QString& query)
{
    // Tests the raw text, unlike routeDetail. With the inbox and a single space as query, the
    // route is still the inbox's task page but the identity is none, so keepsPage asks for a new
    // page.
    if (!query.isEmpty())
        return std::nullopt;
    // The outer optional is set even when place is empty, so "no place" and "no identity" stay
    // different values.
    return PageIdentity(place);
}

bool keepsPage(const Route& a, const PageIdentity& identityA, const Route& b, const PageIdentity& identityB)
{
    if (identityA != identityB || a.page != b.page)
        return false;
    // From "mi" to "milk" both identities are none and both pages are search, so the results stay.
    // A task page stays only for the same view key.
    return a.page == Route::Page::search || a.argument == b.argument;
}

InspectorContent inspectorContent(const Store& store, const QSet<QUuid>& selection)
{
    InspectorContent content;
    for (const QUuid& id : selection) {
        // Ids without a cached task are skipped, so the count can be smaller than the selection:
        // three ids of which one is found give a count of 1 and that task.
        if (std::optional<TaskItem> task = store.taskByID(id)) {
            ++content.count;
            content.task = std::move(task);
        }
    }
    // After the loop the task is the last one found, and a QSet has no fixed order, so with two or
    // more it would be an arbitrary one.
    if (content.count != 1)
        content.task.reset();
    return content;
}

QString inspectorText(qsizetype count)
{
    if (count == 0)
        return MainView::tr("No Task Selected");
    // A count of 1 does not get here from showInspectorContent, which shows the editor then.
    return MainView::tr("%1 Tasks Selected").arg(count);
}

bool placeVanished(const std::optional<Nav::Place>& place, const std::optional<State>& state)
{
    // Without a place, or with one that has no list id, there is nothing that could vanish,
    // whatever the state.
    const std::optional<qint64> id = place ? place->listId() : std::nullopt;
    if (!id)
        return false;
    // Without a state a list place counts as vanished. The constructor therefore asks for a state
    // before it calls this.
    if (state) {
        for (const TaskList& list : state->lists) {
            if (list.id == *id)
                return false;
        }
    }
    return true;
}

// The first page is made and Nav is brought to a valid place before the signals of Nav and the
// Store are connected, so no change made here reaches a half-built view. The store, nav and phase
// are held by reference and must outlive it.
MainView::MainView(Store& store, Nav& nav, ScenePhase& phase, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_nav(nav)
    , m_phase(phase)
    , m_loop([&store] { return store.refresh(false); })
    , m_toolbar(new QToolBar(this))
    , m_syncBar(new SyncBar(store, this))
    , m_splitter(new QSplitter(Qt::Horizontal, this))
    , m_sidebar(new Sidebar(store, nav))
    , m_detail(new DetailArea)
    , m_detailLayout(new QVBoxLayout(m_detail))
    , m_inspector(new QWidget)
    , m_inspectorLayout(new QVBoxLayout(m_inspector))
    , m_closeInspector(new QToolButton(m_inspector))
    , m_inspectorLabel(new SecondaryLabel(m_inspector))
    , m_toastBar(nullptr)
    , m_sidebarWidth(sidebarIdeal)
    , m_inspectorWidth(inspectorIdeal)
{
    setObjectName(QStringLiteral("macMain"));
    setMinimumSize(minimumWidth, minimumHeight);

    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // An expanding blank pushes Details, and the page actions inserted before it, to the far end
    // of the toolbar.
    auto* space = new QWidget(m_toolbar);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(space);
    m_details = m_toolbar->addAction(tr("Details"));
    m_details->setObjectName(QStringLiteral("details"));
    m_details->setToolTip(tr("Show or hide the selected task's details"));
    connect(m_details, &QAction::triggered, this, &MainView::toggleDetails);

    m_sidebar->setMinimumWidth(sidebarMinimum);
    m_sidebar->setMaximumWidth(sidebarMaximum);
    m_detail->setObjectName(QStringLiteral("detail"));
    // At the smallest window with the inspector open, every column at its least: the detail keeps
    // about 240, and the sidebar gives way first.
    m_detail->setMinimumWidth(minimumWidth - sidebarMinimum - inspectorMinimum - 2 * handleWidth);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    m_inspector->setMinimumWidth(inspectorMinimum);
    m_inspector->setMaximumWidth(inspectorMaximum);
    m_inspectorLayout->setContentsMargins(0, 0, 0, 0);
    m_inspectorLayout->setSpacing(0);
    // The column's own close control, beside the Details button and the View menu's item.
    m_closeInspector->setObjectName(QStringLiteral("closeInspector"));
    m_closeInspector->setAutoRaise(true);
    m_closeInspector->setToolTip(tr("Hide Inspector"));
    m_closeInspector->setAccessibleName(tr("Close"));
    // A click on the button leaves the keyboard focus where it is.
    m_closeInspector->setFocusPolicy(Qt::NoFocus);
    m_closeInspector->setIconSize(QSize(12, 12));
    connect(m_closeInspector, &QToolButton::clicked, this, [] { setInspectorOpen(false); });
    auto* inspectorHeader = new QHBoxLayout;
    inspectorHeader->setContentsMargins(6, 6, 6, 0);
    inspectorHeader->addStretch(1);
    inspectorHeader->addWidget(m_closeInspector);
    m_inspectorLayout->addLayout(inspectorHeader);
    m_inspectorLabel->setObjectName(QStringLiteral("inspectorText"));
    m_inspectorLabel->setAlignment(Qt::AlignCenter);
    m_inspectorLabel->setTextFormat(Qt::PlainText);
    m_inspectorLabel->setFont(Style::bodyFont());
    m_inspectorLayout->addWidget(m_inspectorLabel, 1);
    // Sets icons on both the Details action and the close button, so both must exist by now.
    showIcons();

    // An edge dragged inwards stops at the column's minimum. Columns go away only through
    // setVisible, which is why isHidden can be relied on to tell whether one is shown.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(handleWidth);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->addWidget(m_inspector);
    // A change of the window's width goes to the detail column first, and the side columns keep
    // theirs while it can give or take.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    // 220 + 480 + 300 = 1000. The splitter spreads these over the width it really has.
    m_splitter->setSizes({sidebarIdeal, 1000 - sidebarIdeal - inspectorIdeal, inspectorIdeal});
    m_inspector->setVisible(inspectorOpen());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_syncBar);
    layout->addWidget(m_splitter, 1);

    // Made after its siblings so that it stacks above them. It is in no layout, so showEvent and
    // resizeEvent place it.
    m_toastBar = new ToastBar(store, this);

    // A place kept from before a sign-in may name a list this account does not have, and a state
    // restored with the account's lists may not change them again. Without a state the first one
    // to come decides.
    if (store.state() && placeVanished(nav.place(), store.state())) {
        // placeChanged is not connected yet, so the clearing that goes with a new place is called
        // by hand.
        nav.setPlace(Nav::Place::inbox());
        clearForPlace();
    }
    // Built directly rather than through routePage, which expects an old page to take down.
    m_route = routeDetail(nav.place(), nav.query());
    m_identity = pageIdentity(nav.place(), nav.query());
    m_page = makePage(m_route);
    m_detailLayout->addWidget(m_page);
    showPageActions();
    // Remembers the lists as they are now, so a later stateChanged with equal lists does nothing.
    if (store.state())
        m_lists = store.state()->lists;

    connect(&nav, &Nav::placeChanged, this, &MainView::placeChanged);
    connect(&nav, &Nav::queryChanged, this, &MainView::scheduleRoute);
    connect(&nav, &Nav::selectionChanged, this, &MainView::showInspectorContent);
    // The cached views can gain or lose a selected task while the selection itself stays the same.
    connect(&store, &Store::viewsChanged, this, &MainView::showInspectorContent);
    connect(&store, &Store::stateChanged, this, &MainView::listsChanged);
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == UserDefaults::inspector)
            showInspector();
    });
    connect(&phase, &ScenePhase::activeChanged, this, &MainView::updateLoop);
    // Quitting closes no window: the editor's last edit is saved here.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_editor)
            m_editor->save();
    });
    // splitterMoved comes from dragging an edge and not from setSizes, so widths set by code are
    // not taken for the user's.
    connect(m_splitter, &QSplitter::splitterMoved, this, &MainView::columnsMoved);
    // The signals tell only of later changes, so a selection already in Nav is shown here.
    showInspectorContent();
}

bool MainView::sidebarShown() const
{
    // isVisible would be false for a column whose window is not shown yet. isHidden tells the
    // column's own state.
    return !m_sidebar->isHidden();
}

void MainView::setSidebarShown(bool shown)
{
    if (shown == sidebarShown())
        return;
    m_sidebar->setVisible(shown);
    Q_EMIT columnsChanged();
}

WindowColumns MainView::columns() const
{
    // Gives the remembered widths, since the splitter reports 0 for a hidden column.
    return WindowColumns{m_sidebarWidth, m_inspectorWidth, sidebarShown()};
}

void MainView::setColumns(const WindowColumns& columns)
{
    // A missing width becomes the ideal. For the sidebar, 500 becomes 320 and 100 becomes 180.
    m_sidebarWidth = std::clamp(columns.sidebarWidth.value_or(sidebarIdeal), sidebarMinimum, sidebarMaximum);
    m_inspectorWidth = std::clamp(columns.inspectorWidth.value_or(inspectorIdeal), inspectorMinimum, inspectorMaximum);
    // Goes around setSidebarShown, so restoring the columns emits no columnsChanged.
    m_sidebar->setVisible(columns.sidebarShown);
    QList<int> sizes = m_splitter->sizes();
    // The present sizes can add up to less than the columns need, for instance while one is
    // hidden. With 220, 300 and a detail minimum of 238 the total is at least 758, which leaves
    // the detail no less than its 238.
    const int total = std::max(sizes[0] + sizes[1] + sizes[2], m_sidebarWidth + m_inspectorWidth + m_detail->minimumWidth());
    sizes[0] = m_sidebarWidth;
    sizes[2] = m_inspectorWidth;
    sizes[1] = total - sizes[0] - sizes[2];
    m_splitter->setSizes(sizes);
}

void MainView::columnsMoved()
{
    const QList<int> sizes = m_splitter->sizes();
    // A hidden column has size 0 here. Taking that over would lose the width it is to come back
    // with.
    if (!m_sidebar->isHidden())
        m_sidebarWidth = sizes[0];
    if (!m_inspector->isHidden())
        m_inspectorWidth = sizes[2];
    Q_EMIT columnsChanged();
}

void MainView::toggleDetails()
{
    if (inspectorOpen()) {
        setInspectorOpen(false);
        return;
    }
    // The callback captures nothing, so it does not depend on this view still existing when it
    // runs.
    WindowSystem::widenMainWindow([] { setInspectorOpen(true); });
}

void MainView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_toastBar->place();
    // The window would give the focus to its first field, the search box, which takes it only when
    // asked; the task list is where the keys of the tasks work.
    if (!event->spontaneous() && !m_shownBefore) {
        // Only the first show made by the program sets the focus. Later ones, and those from the
        // window system such as after minimising, leave it alone.
        m_shownBefore = true;
        focusPage();
    }
    updateLoop();
    // Deferred: the window has its frame only once this update is over.
    if (!event->spontaneous() && inspectorOpen())
        WindowSystem::widenMainWindowLater();
}

void MainView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateLoop();
}

void MainView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showIcons();
}

void MainView::showPageActions()
{
    // The filter reports actions added or removed from now on. Those the page already has send no
    // more events, so the loop adds them.
    m_page->installEventFilter(this);
    for (QAction* action : m_page->actions())
        addPageAction(action, nullptr);
}

void MainView::addPageAction(QAction* action, QAction* before)
{
    // When before is null or not in the toolbar, the action goes last among the page's actions,
    // right in front of Details.
    m_toolbar->insertAction(before && m_toolbar->actions().contains(before) ? before : m_details, action);
    // A page's menu opens on the first click, as a toolbar menu does.
    if (action->menu()) {
        // The toolbar makes the button on insertion, so it can be looked up only now. The cast
        // skips an action that brings a widget of another kind.
        if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(action)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
}

bool MainView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved)) {
        auto* change = static_cast<QActionEvent*>(event);
        // Passing on before() keeps the page's own order: an action inserted ahead of another in
        // the page stands ahead of it in the toolbar too.
        if (event->type() == QEvent::ActionAdded)
            addPageAction(change->action(), change->before());
        else
            m_toolbar->removeAction(change->action());
    }
    // The event is not swallowed, so the page still handles it.
    return QWidget::eventFilter(watched, event);
}

void MainView::showIcons()
{
    // The colour is fixed when the icon is made, so a palette change needs new icons.
    m_details->setIcon(symbolIcon(Symbol::infoCircle, palette().color(QPalette::ButtonText), 18));
    m_closeInspector->setIcon(symbolIcon(Symbol::xmark, palette().color(QPalette::ButtonText), 12));
}

void MainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_toastBar->place();
}

void MainView::updateLoop()
{
    // Runs on show, on hide and on a change of phase. setActive ignores an unchanged value, so
    // repeated calls do not restart the refresh.
    m_loop.setActive(m_phase.active() && isVisible());
}

void MainView::placeChanged()
{
    // Clearing the query may already schedule a route through queryChanged. The call below is then
    // dropped.
    clearForPlace();
    scheduleRoute();
}

void MainView::clearForPlace()
{
    m_nav.setQuery(QString());
    m_nav.setSelection({});
    m_nav.setRenaming(std::nullopt);
}

void MainView::scheduleRoute()
{
    // Once for everything one turn of the event loop changes: the place commands clear the query
    // and then set the place, and a page built for the first of the two would load its views for
    // nothing.
    if (m_routeScheduled)
        return;
    m_routeScheduled = true;
    // Queued even though it stays on the same thread, so that routePage reads Nav after the
    // current changes are done. Qt drops the call if the view is destroyed first.
    QMetaObject::invokeMethod(this, &MainView::routePage, Qt::QueuedConnection);
}

void MainView::routePage()
{
    // Reset first, so a change of Nav made while the page is being built schedules another route
    // instead of being lost.
    m_routeScheduled = false;
    const Route route = routeDetail(m_nav.place(), m_nav.query());
    const PageIdentity identity = pageIdentity(m_nav.place(), m_nav.query());
    if (keepsPage(m_route, m_identity, route, identity)) {
        // The argument may be new although the page stays, as when "mi" becomes "milk". On pages
        // other than the results the cast gives null and nothing is left to do.
        m_route = route;
        if (auto* results = qobject_cast<SearchResults*>(m_page))
            results->setQuery(route.argument);
        return;
    }
    m_route = route;
    m_identity = identity;
    // The old page may be the one whose action led here: it goes once that action has returned.
    QWidget* old = m_page;
    // Asked before the page is hidden, because hiding it takes the focus away.
    const bool hadFocus = old->isAncestorOf(QApplication::focusWidget());
    // The old page lives until the event loop deletes it. With the filter off and its actions
    // taken out, what it still does to them no longer reaches the toolbar.
    old->removeEventFilter(this);
    for (QAction* action : old->actions())
        m_toolbar->removeAction(action);
    m_detailLayout->removeWidget(old);
    old->hide();
    old->deleteLater();
    m_page = makePage(route);
    m_detailLayout->addWidget(m_page);
    showPageActions();
    m_page->show();
    // Keys that worked in the old page's list work in the new one's.
    if (hadFocus)
        focusPage();
}

void MainView::focusPage()
{
    // On a page that is not a TaskPage nothing happens and the focus stays where it is.
    if (auto* page = qobject_cast<TaskPage*>(m_page))
        page->list()->setFocus();
}

QWidget* MainView::makePage(const Route& route)
{
    // The switch has no default, so a compiler can warn when a new Page value lacks a case.
    // Without one the page would stay null, and the callers use it unchecked.
    QWidget* page = nullptr;
    switch (route.page) {
    case Route::Page::search:
        page = new SearchResults(m_store, m_nav, route.argument, m_detail);
        break;
    case Route::Page::task:
        page = new TaskScreen(m_store, m_nav, route.argument, m_detail);
        break;
    case Route::Page::lists:
        page = new ListsScreen(m_store, m_nav, m_detail);
        break;
    case Route::Page::done:
        page = new DoneScreen(m_store, m_nav, m_detail);
        break;
    }
    return page;
}

void MainView::listsChanged()
{
    std::optional<QList<TaskList>> lists;
    // No state and a state with zero lists are different values, so going from one to the other
    // counts as a change.
    if (m_store.state())
        lists = m_store.state()->lists;
    if (lists == m_lists)
        return;
    m_lists = std::move(lists);
    // setPlace leads to placeChanged, which clears the query and selection and schedules the
    // route.
    if (placeVanished(m_nav.place(), m_store.state()))
        m_nav.setPlace(Nav::Place::inbox());
}

void MainView::showInspector()
{
    const bool open = inspectorOpen();
    // Writing the value the column already has neither saves the editor nor resizes anything.
    if (open == !m_inspector->isHidden())
        return;
    // A closing inspector saves its editor first.
    if (!open && m_editor)
        m_editor->save();
    m_inspector->setVisible(open);
    if (open) {
        QList<int> sizes = m_splitter->sizes();
        const int total = sizes[0] + sizes[1] + sizes[2];
        // The width comes out of the detail column alone: with 1000 in all, a sidebar of 220 and
        // an inspector of 300, the detail gets 480. The lower bound of 0 keeps a negative size
        // from the splitter.
        sizes[2] = m_inspectorWidth;
        sizes[1] = std::max(0, total - sizes[0] - m_inspectorWidth);
        m_splitter->setSizes(sizes);
    }
}

void MainView::showInspectorContent()
{
    // The old editor's save changes the views, which calls back here before it is replaced.
    if (m_replacingEditor)
        return;
    InspectorContent content = inspectorContent(m_store, m_nav.selection());
    // Views also change while the same task stays selected. Building a new editor each time would
    // lose the focus and the caret.
    if (content.task && m_editor && m_editor->task().id == content.task->id)
        return;  // the editor's identity is its task: another task gets a fresh editor
    if (m_editor) {
        // Cleared before the save, so code that runs during it finds no current editor.
        EditorForm* old = std::exchange(m_editor, nullptr);
        {
            // The flag falls back at the end of this block, before the content is read again.
            const QScopedValueRollback replacing(m_replacingEditor, true);
            old->save();
            m_inspectorLayout->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
        // The save may have changed the cached tasks, and calls made during it were turned away,
        // so the content read above can be out of date.
        content = inspectorContent(m_store, m_nav.selection());
    }
    if (content.task) {
        // Capturing this local reference binds to the Nav itself, so the callback stays valid
        // after the method returns.
        Nav& nav = m_nav;
        m_editor = new EditorForm(m_store, *content.task, 0, {}, [&nav] { nav.setSelection({}); }, m_inspector);
        m_inspectorLayout->addWidget(m_editor, 1);
        m_inspectorLabel->hide();
        m_editor->show();
        return;
    }
    m_inspectorLabel->setText(inspectorText(content.count));
    m_inspectorLabel->show();
}

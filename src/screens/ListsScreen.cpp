/*
 * Turns the store's lists into the rows of one page and turns clicks, menu picks and New Task into
 * changes of that page. The collapse state lives in the user defaults: handlers read it with
 * storedCollapsed(), change the copy and hand it to apply(), which stores it and rebuilds. rows()
 * then reads the store, the stored set and m_addingListID afresh, so state has to be changed
 * before a rebuild and the caret placed after it. Row ids carry list ids to the view and back.
 */
#include "screens/ListsScreen.h"

#include "platform/UserDefaults.h"
#include "screens/CollapsedLists.h"
#include "screens/Rows.h"
#include "store/Store.h"
#include "ui/Dialogs.h"
#include "ui/FocusedValues.h"
#include "ui/Symbols.h"
#include "ui/TaskListView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <algorithm>

namespace {

const QString listsKey = QStringLiteral("lists");
const QString newListRowId = QStringLiteral("new-list");

// headerListId() reads this form back: list 7 has the row id "list:7".
QString headerId(qint64 id)
{
    return QStringLiteral("list:") + QString::number(id);
}

// None for a row that is no list header, so the click handlers can pass the id of whatever row was
// hit.
std::optional<qint64> headerListId(const QString& rowId)
{
    if (!rowId.startsWith(QLatin1String("list:")))
        return std::nullopt;
    bool ok = false;
    // Skips the 5 characters of "list:". ok turns false for an empty, non-numeric or overflowing
    // rest, which would otherwise pass as list 0.
    const qint64 id = rowId.mid(5).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Must spell the id that addFieldRow() gives the same view key, as focusAddField() finds the field
// by it.
QString addRowId(qint64 id)
{
    return QStringLiteral("add:") + viewKey(id);
}

// Empty until the store has a state, so callers need no check of their own.
QList<TaskList> listsOf(const Store& store)
{
    return store.state() ? store.state()->lists : QList<TaskList>();
}

} // namespace

qsizetype listOpenCount(const Store& store, const TaskList& list)
{
    const QString key = viewKey(list.id);
    return store.loaded().contains(key) ? openCount(viewTasks(store, key)) : list.open;
}

qsizetype listsTotalOpen(const Store& store)
{
    qsizetype total = 0;
    for (const TaskList& list : listsOf(store))
        total += listOpenCount(store, list);
    return total;
}

bool allListsCollapsed(const QList<TaskList>& lists, const QSet<qint64>& collapsed)
{
    // all_of is true for an empty range, hence the separate test. Collapsed ids that belong to no
    // current list make no difference.
    return !lists.isEmpty()
        && std::all_of(lists.begin(), lists.end(), [&](const TaskList& list) { return collapsed.contains(list.id); });
}

QList<ListRow> listsPageRows(const Store& store, const QSet<qint64>& collapsed, std::optional<qint64> adding,
                             const TaskRowMaker& makeRows)
{
    const QList<TaskList> lists = listsOf(store);
    QList<ListRow> rows;
    // Every list's tasks at most, and up to three rows of its own: grown once, not list by list.
    qsizetype capacity = 2;
    // The 2 already counted are the heading and the New List card. One collapsed list and one
    // expanded list with 4 cached tasks give 2 + 3 + (3 + 4) = 12.
    for (const TaskList& list : lists)
        capacity += 3 + (collapsed.contains(list.id) ? 0 : store.views().value(viewKey(list.id)).size());
    rows.reserve(capacity);
    rows.append(headingRow(ListsScreen::tr("Lists"), taskCount(listsTotalOpen(store))));
    for (const TaskList& list : lists) {
        const QString key = viewKey(list.id);
        const bool isCollapsed = collapsed.contains(list.id);
        const bool loaded = store.loaded().contains(key);
        const QList<TaskItem> tasks = store.views().value(key);
        // While the view is not loaded, the number comes from the server even if some cached tasks
        // are shown below it.
        const qsizetype count = loaded ? openCount(tasks) : list.open;
        const bool isAdding = adding == list.id;
        // Whether anything follows the header in its card. An expanded list that is not loaded,
        // has no cached tasks and no open add field has nothing to show, so its header closes the
        // card itself.
        const bool hasRows = !tasks.isEmpty() || isAdding || loaded;

        ListRow header;
        header.kind = ListRow::Kind::listHeader;
        header.id = headerId(list.id);
        header.text = list.name;
        // A count of 0 leaves the detail unset, so no number is given for the header.
        if (count > 0)
            header.detail = QString::number(count);
        header.first = true;
        header.last = isCollapsed || !hasRows;
        header.collapsed = isCollapsed;
        rows.append(header);
        if (isCollapsed)
            continue;
        // The field stands above the tasks and ends the card only when no task follows it.
        if (isAdding)
            rows.append(addFieldRow(key, ListsScreen::tr("Add to ") + list.name, false, tasks.isEmpty()));
        // afterHeader keeps the first task from being marked as the start of the card, which the
        // header already is.
        rows.append(makeRows(tasks, key, {.afterHeader = true, .reorderable = true}));
        // Said only of a loaded view, since an unloaded one may still have tasks. An open add
        // field stands in place of this row.
        if (tasks.isEmpty() && !isAdding && loaded) {
            ListRow none;
            none.kind = ListRow::Kind::cardText;
            none.id = QStringLiteral("none:") + key;
            none.text = ListsScreen::tr("No tasks");
            none.last = true;
            rows.append(none);
        }
    }
    ListRow newList;
    newList.kind = ListRow::Kind::newList;
    // A fixed id, by which newTask() and addList() find the field again after rebuilds.
    newList.id = newListRowId;
    newList.text = ListsScreen::tr("New List");
    newList.first = true;
    newList.last = true;
    rows.append(newList);
    return rows;
}

CollapseAllButton collapseAllButton(bool allCollapsed)
{
    if (allCollapsed) {
        return {ListsScreen::tr("Expand All"), QStringLiteral("rectangle.expand.vertical"),
                ListsScreen::tr("Expand all lists")};
    }
    return {ListsScreen::tr("Collapse All"), QStringLiteral("rectangle.compress.vertical"),
            ListsScreen::tr("Collapse all lists")};
}

// With lists 3, 5 and 8 in order and 3 collapsed the answer is 5; with all three collapsed it is
// 3.
std::optional<qint64> newTaskList(const QList<TaskList>& lists, const QSet<qint64>& collapsed)
{
    for (const TaskList& list : lists) {
        if (!collapsed.contains(list.id))
            return list.id;
    }
    if (!lists.isEmpty())
        return lists.first().id;
    return std::nullopt;
}

ListsScreen::ListsScreen(Store& store, Nav& nav, QWidget* parent)
    : TaskPage(store, nav, {listsKey}, parent)
    , m_collapseAll(new QAction(this))
{
    m_collapseAll->setObjectName(QStringLiteral("toggleCollapseAll"));
    connect(m_collapseAll, &QAction::triggered, this, &ListsScreen::toggleAllLists);
    addAction(m_collapseAll);

    // The stored state at the moment of the click decides the direction, not what the row shows.
    connect(list(), &TaskListView::rowTriggered, this, [this](const QString& rowId) {
        if (const std::optional<qint64> id = headerListId(rowId))
            setExpanded(*id, storedCollapsed().contains(*id));
    });
    connect(list(), &TaskListView::addButtonTriggered, this, [this](const QString& rowId) {
        if (const std::optional<qint64> id = headerListId(rowId))
            toggleAdding(*id);
    });
    connect(list(), &TaskListView::newListSubmitted, this, &ListsScreen::addList);
    // Only a header row gives an id here. When the store finds no list for it, nothing is added to
    // the menu.
    list()->setRowMenu([this](QMenu& menu, const ListRow& row) {
        const std::optional<qint64> id = row.kind == ListRow::Kind::listHeader ? headerListId(row.id) : std::nullopt;
        const std::optional<TaskList> found = m_store.listByID(id);
        if (!found)
            return;
        // The menu acts on the list and the positions as they are now, when it is built.
        const QList<TaskList> lists = listsOf(m_store);
        addListMenu(menu, listMenuItems(*found, lists), [this, list = *found, lists](ListMenuItem::Action action) {
            runListCommand(list, action, lists);
        });
    });
    // Follows changes of the collapse state made elsewhere. The page's own write is skipped,
    // because apply() rebuilds right after it.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key != UserDefaults::collapsedLists || m_applying)
            return;
        rebuild();
        showCollapseAll();
    });
    connect(&m_store, &Store::stateChanged, this, &ListsScreen::showCollapseAll);
    // rows() is an override, which a call made during the base class's constructor would not
    // reach, so the first build happens here.
    rebuild();
    showCollapseAll();
}

// QObject would drop these connections by itself only in its own destructor, when the members the
// handlers use are already gone.
ListsScreen::~ListsScreen()
{
    disconnect(&UserDefaults::standard(), nullptr, this, nullptr);
    disconnect(&m_store, nullptr, this, nullptr);
}

QList<ListRow> ListsScreen::rows() const
{
    return listsPageRows(m_store, storedCollapsed(), m_addingListID,
                         [this](const QList<TaskItem>& group, const QString& key, TaskRowsOptions options) {
                             return taskRows(group, key, options);
                         });
}

// Has to run after each change of the lists, the collapse state or the palette, as title, icon and
// visibility are set here and not computed on demand.
void ListsScreen::showCollapseAll()
{
    const QList<TaskList> lists = listsOf(m_store);
    const CollapseAllButton button = collapseAllButton(allListsCollapsed(lists, storedCollapsed()));
    m_collapseAll->setText(button.title);
    m_collapseAll->setToolTip(button.help);
    // A name without a symbol leaves the icon as it was.
    if (const std::optional<Symbol> symbol = symbolNamed(button.symbol))
        m_collapseAll->setIcon(symbolIcon(*symbol, palette().color(QPalette::ButtonText), 18));
    m_collapseAll->setVisible(!lists.isEmpty());
}

void ListsScreen::apply(const std::optional<QSet<qint64>>& collapsed)
{
    // Taken before the rebuild, which may remove the focused field. The New List field does not
    // count, as its row is in every build of the page.
    QWidget* focus = QApplication::focusWidget();
    const bool fieldHadCaret = focus && list()->isAncestorOf(focus) && qobject_cast<QLineEdit*>(focus)
        && focus != list()->fieldOf(newListRowId);
    if (collapsed) {
        // One rebuild for the stored text and the page's own state together.
        const QScopedValueRollback applying(m_applying, true);
        // m_applying falls back at the end of this block, so later writes from elsewhere reach the
        // valueChanged handler again.
        storeCollapsed(*collapsed);
    }
    rebuild();
    showCollapseAll();
    // Only when the rebuild left nothing focused: focus that has gone to another widget stays
    // there.
    if (fieldHadCaret && !QApplication::focusWidget())
        list()->setFocus(Qt::OtherFocusReason);
}

// Call it after apply(), when the field exists. While its list is collapsed there is no such field
// and nothing happens.
void ListsScreen::focusAddField()
{
    if (!m_addingListID)
        return;
    const QString id = addRowId(*m_addingListID);
    if (QLineEdit* field = list()->fieldOf(id)) {
        list()->scrollTo(list()->rows().indexOfRow(id));
        field->setFocus(Qt::OtherFocusReason);
    }
}

void ListsScreen::startAdding(qint64 id)
{
    QSet<qint64> collapsed = storedCollapsed();
    // remove() also tells whether the id was in the set, that is, whether the list was collapsed.
    const bool wasCollapsed = collapsed.remove(id);
    // Set before apply(), since rows() reads it. There is one id for the whole page, so this also
    // closes a field open in another list.
    m_addingListID = id;
    // Without a change to the collapse state nothing is written, but the rebuild is still needed
    // to show the field.
    apply(wasCollapsed ? std::optional(collapsed) : std::nullopt);
    focusAddField();
}

void ListsScreen::setExpanded(qint64 id, bool wasCollapsed)
{
    QSet<qint64> collapsed = storedCollapsed();
    if (wasCollapsed) {
        collapsed.remove(id);
    } else {
        collapsed.insert(id);
        // Only this list's field is closed; one open in another list stays. toggleAllLists()
        // instead keeps the id, so the field comes back on expanding.
        if (m_addingListID == id)
            m_addingListID.reset();
    }
    apply(collapsed);
    // A field left open while its list was collapsed takes the caret when it shows again.
    if (wasCollapsed && m_addingListID == id)
        focusAddField();
}

void ListsScreen::toggleAllLists()
{
    const QList<TaskList> lists = listsOf(m_store);
    // With lists 3 and 5 and only 3 collapsed, the first press collapses both and the next one
    // expands both.
    if (allListsCollapsed(lists, storedCollapsed())) {
        apply(QSet<qint64>());
        // The rebuild has just made the field again if one was left open, so it can take the caret
        // now.
        focusAddField();
        return;
    }
    // Every current list, and no other: ids of lists gone meanwhile drop out here.
    QSet<qint64> all;
    for (const TaskList& list : lists)
        all.insert(list.id);
    apply(all);
}

void ListsScreen::toggleAdding(qint64 id)
{
    if (m_addingListID == id) {
        m_addingListID.reset();
        // The collapse state is untouched, so this only rebuilds without the field.
        apply(std::nullopt);
        return;
    }
    startAdding(id);
}

void ListsScreen::newTask()
{
    if (const std::optional<qint64> id = newTaskList(listsOf(m_store), storedCollapsed())) {
        startAdding(*id);
        return;
    }
    // Reached only without lists: a task needs one on this page, so the caret goes to where a list
    // is made.
    if (QLineEdit* field = list()->fieldOf(newListRowId)) {
        list()->scrollTo(list()->rows().indexOfRow(newListRowId));
        field->setFocus(Qt::ShortcutFocusReason);
    }
}

void ListsScreen::addList(const QString& text)
{
    // The lambda captures nothing on purpose: captures would die with the lambda object at the end
    // of this statement, while parameters live in the coroutine's frame. The store is held by
    // reference and must outlive the request.
    [](QPointer<ListsScreen> self, Store& store, QString text) -> QCoro::Task<> {
        QCoro::Task<bool> creating = store.createList(text);
        const bool made = co_await std::move(creating);
        // The page may be gone by the time the answer comes, which the QPointer shows as null.
        // After a failure the typed text stays for another try.
        if (!self || !made)
            co_return;
        // Looked up after the wait, as a rebuild in between may have replaced the field.
        if (QLineEdit* field = self->list()->fieldOf(newListRowId))
            field->clear();
    }(this, m_store, text);
}

// Moves start at once, while rename, Clear Done and Delete first open a dialog. Each of the three
// keeps one dialog at most and remembers the list it is about until that dialog finishes.
void ListsScreen::runListCommand(const TaskList& list, ListMenuItem::Action action, const QList<TaskList>& lists)
{
    Store& store = m_store;
    const qint64 id = list.id;
    switch (action) {
    case ListMenuItem::Action::rename:
        if (m_renameDialog)
            m_renameDialog->reject();
        // Set after the reject above, which emits the earlier dialog's finished signal and would
        // reset it.
        m_renaming = list;
        m_renameDialog = openRenameListDialog(this, list.name, [&store, id](const QString& name) {
            renameList(store, id, name);
        });
        // The comparison keeps a late signal of a replaced dialog from clearing what the newer one
        // is about.
        connect(m_renameDialog, &QDialog::finished, this, [this, dialog = m_renameDialog.data()] {
            if (m_renameDialog == dialog)
                m_renaming.reset();
        });
        break;
    case ListMenuItem::Action::moveUp:
    case ListMenuItem::Action::moveDown:
        // None when the list is not among the lists the menu was built from; then no request is
        // made.
        if (const std::optional<ListReorder> move = listMenuMove(list, lists, action))
            moveLists(store, *move);
        break;
    case ListMenuItem::Action::moveToInbox:
        moveListToInbox(store, id);
        break;
    case ListMenuItem::Action::clearDone:
        if (m_clearDoneDialog)
            m_clearDoneDialog->reject();
        m_clearingDone = list;
        m_clearDoneDialog = openConfirmation(this, clearDoneTitle(list), std::nullopt, tr("Clear Done"),
                                             [&store, id] { clearDone(store, QString::number(id)); });
        connect(m_clearDoneDialog, &QMessageBox::finished, this, [this, box = m_clearDoneDialog.data()] {
            if (m_clearDoneDialog == box)
                m_clearingDone.reset();
        });
        break;
    case ListMenuItem::Action::remove:
        if (m_deleteDialog)
            m_deleteDialog->reject();
        m_deleting = list;
        // The callback goes through the page, unlike those of the other two dialogs, because a
        // delete also changes the collapse state and the add field.
        m_deleteDialog = openConfirmation(this, deleteListTitle(list), tr("To keep its tasks, move them to the Inbox first."),
                                          tr("Delete"), [this, id] { confirmDelete(id); });
        connect(m_deleteDialog, &QMessageBox::finished, this, [this, box = m_deleteDialog.data()] {
            if (m_deleteDialog == box)
                m_deleting.reset();
        });
        break;
    case ListMenuItem::Action::separator:
        break;
    }
}

void ListsScreen::confirmDelete(qint64 id)
{
    // Before the request, so that they hold whatever its answer: a list that stays after a failed
    // delete shows expanded and without its field.
    QSet<qint64> collapsed = storedCollapsed();
    // Otherwise the id of a deleted list would linger in the stored set.
    collapsed.remove(id);
    if (m_addingListID == id)
        m_addingListID.reset();
    apply(collapsed);
    deleteList(m_store, id);
}

// New Task is offered only while the page is shown; hideEvent() takes the offer back.
void ListsScreen::showEvent(QShowEvent* event)
{
    TaskPage::showEvent(event);
    if (FocusedValues* values = FocusedValues::of(this))
        values->publishAddTask(this, AddTask{[this] { newTask(); }});
}

void ListsScreen::hideEvent(QHideEvent* event)
{
    if (FocusedValues* values = FocusedValues::of(this))
        values->withdrawAddTask(this);
    TaskPage::hideEvent(event);
}

// The icon is drawn in a colour of the palette, so a new palette needs a new icon.
void ListsScreen::changeEvent(QEvent* event)
{
    TaskPage::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showCollapseAll();
}

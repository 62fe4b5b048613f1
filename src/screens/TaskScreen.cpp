/*
 * Shows the tasks of the Inbox or of one list, with an add field above and a done section below.
 * The view key decides which: a valid "list:" key yields a list id, and that id turns on the List
 * menu and its commands. Changes in the Store or in the done section lead to rebuild(), which
 * first settles the section and then collects the rows. Showing the page publishes its add action
 * to the window, and hiding it withdraws the action and collapses the done section.
 */
#include "screens/TaskScreen.h"

#include "screens/DoneSection.h"
#include "screens/ListCommands.h"
#include "screens/Rows.h"
#include "store/Store.h"
#include "ui/Dialogs.h"
#include "ui/FocusedValues.h"
#include "ui/MenuStyle.h"
#include "ui/Symbols.h"
#include "ui/TaskListView.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <algorithm>

// "list:42" gives 42 and "list:-3" gives -3. "list:", "list:-" and "list: 42" give none.
std::optional<qint64> listIdOfKey(const QString& key)
{
    if (!key.startsWith(QLatin1String("list:")))
        return std::nullopt;
    const QString rest = key.mid(5);
    if (rest.isEmpty())
        return std::nullopt;
    // toLongLong alone would also take blanks around the number.
    const bool signed_ = rest.startsWith(u'-') || rest.startsWith(u'+');
    // The size test refuses a lone sign, for which all_of would see an empty range and return
    // true.
    const bool digits = rest.size() > (signed_ ? 1 : 0)
        && std::all_of(rest.begin() + (signed_ ? 1 : 0), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    const qint64 id = rest.toLongLong(&ok);
    // Digits alone are not enough: a number too large for qint64 passes the digit test but leaves
    // ok false.
    return digits && ok ? std::optional<qint64>(id) : std::nullopt;
}

QString taskPageTitle(const Store& store, const QString& key)
{
    // Any key without a valid list id gets the Inbox title, a malformed "list:" key included.
    const std::optional<qint64> listId = listIdOfKey(key);
    if (!listId)
        return TaskScreen::tr("Inbox");
    const std::optional<TaskList> list = store.listByID(listId);
    return list ? list->name : QString();
}

bool isFreshInbox(const Store& store, const QString& key)
{
    if (key != QLatin1String("inbox"))
        return false;
    const std::optional<State>& state = store.state();
    return !state || (state->lists.isEmpty() && state->counts.inboxDone.value_or(0) == 0);
}

std::optional<QString> taskPageEmptyText(const Store& store, const QString& key)
{
    // An empty view that is not loaded yet says nothing about the tasks, so no text is shown until
    // the key is loaded.
    if (!viewTasks(store, key).isEmpty() || !store.loaded().contains(key))
        return std::nullopt;
    if (isFreshInbox(store, key))
        return TaskScreen::tr("Write a task and press Enter.");
    if (key == QLatin1String("inbox"))
        return TaskScreen::tr("Inbox zero.");
    return TaskScreen::tr("No open tasks.");
}

// The base copies key before it is moved into m_key. m_listId is read from m_key, and m_done takes
// m_listId, so the members must stay declared in this order.
TaskScreen::TaskScreen(Store& store, Nav& nav, QString key, QWidget* parent)
    : TaskPage(store, nav, {key}, parent)
    , m_key(std::move(key))
    , m_listId(listIdOfKey(m_key))
    , m_done(new DoneSection(store, m_listId, this))
{
    connect(m_done, &DoneSection::changed, this, &TaskScreen::rebuild);
    // TaskPage listens to the same signal for its "more:" ids; both handlers run, and each passes
    // over ids it does not know.
    connect(list(), &TaskListView::rowTriggered, this, [this](const QString& id) {
        if (id == DoneSection::headerId)
            m_done->toggle();
        else if (id == DoneSection::clearId)
            m_done->askClear(this);
    });
    if (m_listId)
        addListMenu();
    // Comes last because rows() already needs m_done.
    rebuild();
}

TaskScreen::~TaskScreen()
{
    // The done section leaves its key as it goes; no rebuild follows.
    disconnect(m_done, nullptr, this, nullptr);
}

QList<ListRow> TaskScreen::rows() const
{
    const QList<TaskItem> tasks = viewTasks(m_store, m_key);
    QList<ListRow> rows;
    rows.reserve(tasks.size() + 4);
    // The count leaves out tasks marked done that are still in the view: three tasks with one done
    // give "2 tasks".
    rows.append(headingRow(taskPageTitle(m_store, m_key), taskCount(openCount(tasks))));
    rows.append(addFieldRow(m_key, tr("Add a task"), true, true));
    if (const std::optional<QString> empty = taskPageEmptyText(m_store, m_key))
        rows.append(footerRow(QStringLiteral("empty"), *empty));
    appendTaskRows(rows, tasks, m_key, {.reorderable = true});
    // The done rows go through the page's taskRows too, so they are cached within the same rebuild
    // as the open ones.
    rows.append(m_done->rows([this](const QList<TaskItem>& group, const QString& key, TaskRowsOptions options) {
        return taskRows(group, key, options);
    }));
    return rows;
}

void TaskScreen::aboutToRebuild()
{
    // A section whose count fell to 0 goes out of sight and leaves its key.
    m_done->settle();
}

void TaskScreen::focusAddField()
{
    list()->focusAddField();
}

void TaskScreen::startRename()
{
    if (!m_listId)
        return;
    Store& store = m_store;
    const qint64 id = *m_listId;
    // The callback holds the Store and the id, not the page, so it does not depend on this page
    // when the name is confirmed. The Store must outlive the dialog.
    openRenameListDialog(this, taskPageTitle(m_store, m_key), [&store, id](const QString& name) {
        renameList(store, id, name);
    });
}

void TaskScreen::moveAllToInbox()
{
    // The :: picks the free function that takes the Store and the list id.
    if (m_listId)
        ::moveListToInbox(m_store, *m_listId);
}

void TaskScreen::askDelete()
{
    if (!m_listId)
        return;
    // As in startRename, the answer works on the Store and a copied id, without touching the page.
    Store& store = m_store;
    const qint64 id = *m_listId;
    // The main window goes back to the Inbox once the answered state has no such list.
    openConfirmation(this, deleteListTitle(m_store.listByID(id)), std::nullopt, tr("Delete"),
                     [&store, id] { deleteList(store, id); });
}

void TaskScreen::addListMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("listMenu"));
    // Made afresh each time it opens, in the colours of that moment.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillListMenu(*menu); });
    // Filled once now as well, so the menu has its entries before it is first opened.
    fillListMenu(*menu);
    m_listMenu = new QAction(symbolIcon(Symbol::ellipsis, palette().color(QPalette::ButtonText), 18), tr("List"), this);
    m_listMenu->setObjectName(QStringLiteral("list"));
    m_listMenu->setToolTip(tr("List"));
    m_listMenu->setMenu(menu);
    addAction(m_listMenu);
}

void TaskScreen::fillListMenu(QMenu& menu)
{
    // clear() also deletes the actions the menu owns, and their connections with them, so
    // refilling does not make a command run twice.
    menu.clear();
    connect(menu.addAction(menuIcon(Symbol::pencil), tr("Rename")), &QAction::triggered, this, &TaskScreen::startRename);
    connect(menu.addAction(menuIcon(Symbol::tray), tr("Move All to Inbox")), &QAction::triggered, this,
            &TaskScreen::moveAllToInbox);
    QAction* remove = menu.addAction(menuIcon(Symbol::trash), tr("Delete"));
    MenuStyle::markDestructive(remove);
    connect(remove, &QAction::triggered, this, &TaskScreen::askDelete);
}

void TaskScreen::showEvent(QShowEvent* event)
{
    TaskPage::showEvent(event);
    if (FocusedValues* values = FocusedValues::of(this))
        values->publishAddTask(this, AddTask{[this] { focusAddField(); }});
    // The caret moves by itself just for a fresh Inbox with no tasks; elsewhere, showing the page
    // leaves the focus alone.
    if (isFreshInbox(m_store, m_key) && viewTasks(m_store, m_key).isEmpty())
        focusAddField();
}

void TaskScreen::hideEvent(QHideEvent* event)
{
    if (FocusedValues* values = FocusedValues::of(this))
        values->withdrawAddTask(this);
    // The section is collapsed before the base class leaves the page's own key.
    m_done->collapse();
    TaskPage::hideEvent(event);
}

void TaskScreen::changeEvent(QEvent* event)
{
    TaskPage::changeEvent(event);
    // The icon is drawn in a fixed colour, so it has to be made again for a new palette.
    // m_listMenu is null on the Inbox page, and on a list page until addListMenu has run.
    if (event->type() == QEvent::PaletteChange && m_listMenu)
        m_listMenu->setIcon(symbolIcon(Symbol::ellipsis, palette().color(QPalette::ButtonText), 18));
}

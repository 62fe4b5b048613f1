#include "screens/Screens.h"

#include "api/Days.h"
#include "api/TextRules.h"
#include "platform/ContinuousTimer.h"
#include "platform/Transport.h"
#include "screens/Rows.h"
#include "store/Store.h"
#include "ui/FocusedValues.h"
#include "ui/Nav.h"
#include "ui/TaskListView.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QHash>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

constexpr std::chrono::milliseconds searchRest{250};  // typing pauses this long before a search

QString tr(const char* text)
{
    return QCoreApplication::translate("Screens", text);
}

// Runs a Store operation that nobody awaits; nothing it throws may reach the event loop.
QCoro::Task<> detach(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// "1 task", " " for none (the subtitle line keeps its place), else "<n> tasks".
QString taskCount(qsizetype count)
{
    if (count == 1)
        return tr("1 task");
    if (count == 0)
        return QStringLiteral(" ");
    return QString::number(count) + tr(" tasks");
}

qsizetype openCount(const QList<TaskItem>& tasks)
{
    return std::count_if(tasks.begin(), tasks.end(), [](const TaskItem& task) { return !task.done; });
}

QList<TaskItem> viewTasks(const Store& store, const QString& key)
{
    return store.views().value(key);
}

// The list id of a "list:" key whose rest reads as a decimal integer.
std::optional<qint64> listIdOfKey(const QString& key)
{
    if (!key.startsWith(QLatin1String("list:")))
        return std::nullopt;
    const QString rest = key.mid(5);
    if (rest.isEmpty())
        return std::nullopt;
    // toLongLong alone would also take blanks around the number.
    const bool signed_ = rest.startsWith(u'-') || rest.startsWith(u'+');
    const bool digits = std::all_of(rest.begin() + (signed_ ? 1 : 0), rest.end(),
                                    [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    const qint64 id = rest.toLongLong(&ok);
    return digits && ok ? std::optional<qint64>(id) : std::nullopt;
}

const QString doneHeaderId = QStringLiteral("done-header");

} // namespace

QString deleteListTitle(const std::optional<TaskList>& list)
{
    if (!list)
        return tr("Delete this list?");
    const qint64 count = list->open + list->done;
    if (count == 0)
        return tr("Delete ") + list->name + QStringLiteral("?");
    if (count == 1)
        return tr("Delete ") + list->name + tr(" and its ") + tr("task") + QStringLiteral("?");
    return tr("Delete ") + list->name + tr(" and its ") + QString::number(count) + tr(" tasks") + QStringLiteral("?");
}

TaskPage::TaskPage(Store& store, Nav& nav, QStringList keys, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_nav(nav)
    , m_keys(std::move(keys))
    , m_list(new TaskListView(store, nav, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->setTaskMenu([&store](QMenu& menu, const QList<TaskItem>& tasks) { addTaskMenu(menu, store, tasks); });
    for (auto signal : {&Store::viewsChanged, &Store::stateChanged, &Store::loadedChanged, &Store::nextOffsetsChanged})
        connect(&m_store, signal, this, &TaskPage::rebuild);
    connect(m_list, &TaskListView::rowTriggered, this, [this](const QString& id) {
        if (id.startsWith(QLatin1String("more:")))
            detach(m_store.loadMore(id.mid(5)));
    });
}

TaskPage::~TaskPage()
{
    // The rows' fields save as they go and change the Store; this page must not hear of it.
    disconnect(&m_store, nullptr, this, nullptr);
    leaveKeys();
}

void TaskPage::rebuild()
{
    m_list->setRows(rows());
    m_list->setMessage(message());
}

void TaskPage::enterKeys()
{
    if (m_entered)
        return;
    m_entered = true;
    for (const QString& key : m_keys)
        detach(m_store.enter(key));
}

void TaskPage::leaveKeys()
{
    if (!m_entered)
        return;
    m_entered = false;
    for (const QString& key : m_keys)
        m_store.leave(key);
}

void TaskPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    enterKeys();
}

void TaskPage::hideEvent(QHideEvent* event)
{
    leaveKeys();
    QWidget::hideEvent(event);
}

// ---- TaskScreen ----

TaskScreen::TaskScreen(Store& store, Nav& nav, QString key, QWidget* parent)
    : TaskPage(store, nav, {key}, parent)
    , m_key(std::move(key))
{
    connect(list(), &TaskListView::rowTriggered, this, [this](const QString& id) {
        if (id == doneHeaderId)
            toggleDone();
    });
    rebuild();
}

TaskScreen::~TaskScreen()
{
    if (m_doneShown)
        m_store.leave(doneKey());
}

QString TaskScreen::doneKey() const
{
    const std::optional<qint64> id = listIdOfKey(m_key);
    return QStringLiteral("done:") + (id ? QString::number(*id) : QStringLiteral("inbox"));
}

qint64 TaskScreen::doneCount() const
{
    const QString key = doneKey();
    if (m_doneShown && m_store.loaded().contains(key) && !m_store.nextOffsets().contains(key)) {
        const QList<TaskItem> tasks = viewTasks(m_store, key);
        return std::count_if(tasks.begin(), tasks.end(), [](const TaskItem& task) { return task.done; });
    }
    const std::optional<qint64> id = listIdOfKey(m_key);
    if (!id)
        return m_store.state() ? m_store.state()->counts.inboxDone.value_or(0) : 0;
    const std::optional<TaskList> list = m_store.listByID(id);
    return list ? list->done : 0;
}

void TaskScreen::toggleDone()
{
    m_doneShown = !m_doneShown;
    if (m_doneShown)
        detach(m_store.enter(doneKey()));
    else
        m_store.leave(doneKey());
    rebuild();
}

bool TaskScreen::isFreshInbox() const
{
    if (m_key != QLatin1String("inbox"))
        return false;
    const std::optional<State>& state = m_store.state();
    return !state || (state->lists.isEmpty() && state->counts.inboxDone.value_or(0) == 0);
}

QList<ListRow> TaskScreen::rows() const
{
    const std::optional<qint64> listId = listIdOfKey(m_key);
    const QList<TaskItem> tasks = viewTasks(m_store, m_key);
    QString title = tr("Inbox");
    if (listId) {
        const std::optional<TaskList> list = m_store.listByID(listId);
        title = list ? list->name : QString();
    }

    QList<ListRow> rows;
    rows.append(headingRow(title, taskCount(openCount(tasks))));
    rows.append(addFieldRow(m_key, tr("Add a task"), true, true));
    if (tasks.isEmpty() && m_store.loaded().contains(m_key)) {
        const QString empty = isFreshInbox() ? tr("Write a task and press Enter.")
            : m_key == QLatin1String("inbox") ? tr("Inbox zero.")
                                              : tr("No open tasks.");
        rows.append(footerRow(QStringLiteral("empty"), empty));
    }
    rows.append(taskRows(tasks, m_key, {.reorderable = true}));

    // The done section shows its count while collapsed and the done tasks while expanded.
    const qint64 done = doneCount();
    if (done < 1)
        return rows;
    ListRow header;
    header.kind = ListRow::Kind::doneHeader;
    header.id = doneHeaderId;
    header.text = m_doneShown ? tr("Hide Done") : tr("%1 Done").arg(done);
    rows.append(header);
    if (m_doneShown) {
        const QString key = doneKey();
        QList<TaskItem> doneTasks = viewTasks(m_store, key);
        doneTasks.removeIf([](const TaskItem& task) { return !task.done; });
        rows.append(taskRows(doneTasks, key, {}));
        if (m_store.nextOffsets().contains(key))
            rows.append(loadMoreRow(key));
    }
    return rows;
}

void TaskScreen::focusAddField()
{
    list()->focusAddField();
}

void TaskScreen::showEvent(QShowEvent* event)
{
    TaskPage::showEvent(event);
    if (FocusedValues* values = FocusedValues::of(this))
        values->publishAddTask(this, AddTask{[this] { focusAddField(); }});
    if (isFreshInbox() && viewTasks(m_store, m_key).isEmpty())
        focusAddField();
}

void TaskScreen::hideEvent(QHideEvent* event)
{
    if (FocusedValues* values = FocusedValues::of(this))
        values->withdrawAddTask(this);
    if (m_doneShown) {
        m_doneShown = false;
        m_store.leave(doneKey());
        rebuild();
    }
    TaskPage::hideEvent(event);
}

// ---- ListsScreen ----

ListsScreen::ListsScreen(Store& store, Nav& nav, QWidget* parent)
    : TaskPage(store, nav, {QStringLiteral("lists")}, parent)
{
    rebuild();
}

QList<ListRow> ListsScreen::rows() const
{
    const QList<TaskList> lists = m_store.state() ? m_store.state()->lists : QList<TaskList>();
    QList<ListRow> body;
    qsizetype total = 0;
    for (const TaskList& list : lists) {
        const QString key = viewKey(list.id);
        const QList<TaskItem> tasks = viewTasks(m_store, key);
        const bool loaded = m_store.loaded().contains(key);
        const qsizetype count = loaded ? openCount(tasks) : list.open;
        total += count;

        ListRow header;
        header.kind = ListRow::Kind::listHeader;
        header.id = QStringLiteral("list:") + QString::number(list.id);
        header.text = list.name;
        if (count > 0)
            header.detail = QString::number(count);
        header.first = true;
        header.last = tasks.isEmpty() && !loaded;
        body.append(header);
        body.append(taskRows(tasks, key, {.afterHeader = true, .reorderable = true}));
        if (tasks.isEmpty() && loaded) {
            ListRow none;
            none.kind = ListRow::Kind::cardText;
            none.id = QStringLiteral("none:") + key;
            none.text = tr("No tasks");
            none.last = true;
            body.append(none);
        }
    }
    QList<ListRow> rows{headingRow(tr("Lists"), taskCount(total))};
    rows.append(body);
    return rows;
}

// ---- SearchResults ----

SearchResults::SearchResults(Store& store, Nav& nav, QString query, QWidget* parent)
    : TaskPage(store, nav, {}, parent)
    , m_query(std::move(query))
    , m_rest(new ContinuousTimer(this))
{
    connect(m_rest, &ContinuousTimer::timeout, this, &SearchResults::search);
    connect(&m_store, &Store::searchFailedChanged, this, &SearchResults::rebuild);
    m_rest->start(searchRest);
    rebuild();
}

void SearchResults::setQuery(QString query)
{
    if (query == m_query)
        return;
    m_query = std::move(query);
    // The search of an older text is dropped; the new text waits for its own rest.
    cancelSearch();
    m_rest->start(searchRest);
}

void SearchResults::cancelSearch()
{
    if (!m_searching)
        return;
    m_searching->cancel();
    m_searching->deleteLater();
    m_searching = nullptr;
}

void SearchResults::search()
{
    cancelSearch();
    m_searching = new Cancellation(this);
    detach(m_store.search(trimBlanks(m_query), m_searching));
}

QList<ListRow> SearchResults::rows() const
{
    const QList<TaskItem> results = viewTasks(m_store, QStringLiteral("search"));
    QList<TaskItem> open;
    QList<TaskItem> done;
    for (const TaskItem& task : results) {
        if (task.doneAt)
            done.append(task);
        else if (!task.done)
            open.append(task);
    }
    QList<ListRow> rows{headingRow(tr("Search"), std::nullopt)};
    rows.append(taskRows(open, QStringLiteral("search"), {.showList = true}));
    if (!done.isEmpty()) {
        rows.append(sectionHeaderRow(QStringLiteral("done"), tr("Done")));
        rows.append(taskRows(done, QStringLiteral("search"), {.showList = true}));
    }
    if (m_store.nextOffsets().contains(QStringLiteral("search")))
        rows.append(loadMoreRow(QStringLiteral("search")));
    return rows;
}

std::optional<QString> SearchResults::message() const
{
    if (m_store.searchFailed())
        return tr("Couldn’t search tasks.");
    if (m_store.views().contains(QStringLiteral("search")) && m_store.views().value(QStringLiteral("search")).isEmpty())
        return tr("No tasks match.");
    return std::nullopt;
}

// ---- DoneScreen ----

DoneScreen::DoneScreen(Store& store, Nav& nav, QWidget* parent)
    : TaskPage(store, nav, {QStringLiteral("done")}, parent)
{
    rebuild();
}

QList<ListRow> DoneScreen::rows() const
{
    const std::optional<State>& state = m_store.state();
    const QString zone = state ? state->tz : QString::fromUtf8(QTimeZone::systemTimeZoneId());
    const QString today = state ? state->today : QStringLiteral("today");

    // Consecutive runs of one day form a group; the view's order is kept.
    struct Group {
        QString day;
        QList<TaskItem> tasks;
    };
    QList<Group> groups;
    for (const TaskItem& task : viewTasks(m_store, QStringLiteral("done"))) {
        const QString day = task.doneAt ? dayString(*task.doneAt, zone) : today;
        if (groups.isEmpty() || groups.last().day != day)
            groups.append({day, {}});
        groups.last().tasks.append(task);
    }

    QList<ListRow> rows{headingRow(tr("Done"), std::nullopt)};
    // A day met again after another day opens a second section; its header id counts the runs
    // of that day, so the ids stay the same when a group opens above.
    QHash<QString, int> runs;
    for (const Group& group : groups) {
        const int run = runs[group.day]++;
        rows.append(sectionHeaderRow(group.day + u'#' + QString::number(run), dayLabel(group.day, today)));
        rows.append(taskRows(group.tasks, QStringLiteral("done"), {.showList = true}));
    }
    if (m_store.nextOffsets().contains(QStringLiteral("done")))
        rows.append(loadMoreRow(QStringLiteral("done")));
    return rows;
}

std::optional<QString> DoneScreen::message() const
{
    const bool empty = m_store.views().value(QStringLiteral("done")).isEmpty();
    if (empty && m_store.loaded().contains(QStringLiteral("done")))
        return tr("No done tasks yet.");
    return std::nullopt;
}

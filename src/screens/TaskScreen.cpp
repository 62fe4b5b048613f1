#include "screens/TaskScreen.h"

#include "screens/Rows.h"
#include "store/Store.h"
#include "ui/FocusedValues.h"
#include "ui/TaskListView.h"

#include <algorithm>

namespace {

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

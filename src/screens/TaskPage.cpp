/*
 * Fills one list view with the rows a derived page makes and keeps it in step with the Store. A
 * Store signal leads to rebuild(), which calls the page's rows() and message() and lets the row
 * cache reuse what did not change. The page's keys are entered on show and left on hide or
 * destruction, paired by m_entered. Derived pages call rebuild() themselves for their first rows.
 */
#include "screens/TaskPage.h"

#include "screens/Rows.h"
#include "store/Store.h"
#include "ui/TaskListView.h"

#include <QVBoxLayout>
#include <algorithm>

QCoro::Task<> detach(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QString taskCount(qsizetype count)
{
    if (count == 1)
        return TaskPage::tr("1 task");
    if (count == 0)
        return QStringLiteral(" ");
    return QString::number(count) + TaskPage::tr(" tasks");
}

qsizetype openCount(const QList<TaskItem>& tasks)
{
    return std::count_if(tasks.begin(), tasks.end(), [](const TaskItem& task) { return !task.done; });
}

QList<TaskItem> viewTasks(const Store& store, const QString& key)
{
    return store.views().value(key);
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
        // The rest of the id is the view key: "more:list:7" loads more of "list:7". Other ids are
        // left to the derived pages.
        if (id.startsWith(QLatin1String("more:")))
            detach(m_store.loadMore(id.mid(5)));
    });
}

TaskPage::~TaskPage()
{
    // The rows' fields save as they go and change the Store; this page must not hear of it.
    disconnect(&m_store, nullptr, this, nullptr);
    // A page destroyed while shown gets no hideEvent of this class any more; after an earlier hide
    // this does nothing.
    leaveKeys();
}

QList<ListRow> TaskPage::taskRows(const QList<TaskItem>& group, const QString& viewKey, TaskRowsOptions options) const
{
    return m_rowCache.rows(group, viewKey, options);
}

void TaskPage::appendTaskRows(QList<ListRow>& rows, const QList<TaskItem>& group, const QString& viewKey,
                              TaskRowsOptions options) const
{
    m_rowCache.append(rows, group, viewKey, options);
}

void TaskPage::rebuild()
{
    aboutToRebuild();
    // The cache keeps a pointer to the rows on screen, so setRows, which replaces them, has to
    // come after endRebuild.
    m_rowCache.beginRebuild(m_list->rows().rows());
    // Without this-> the name would mean the local variable being declared.
    QList<ListRow> rows = this->rows();
    m_rowCache.endRebuild(rows);
    m_list->setRows(std::move(rows));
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

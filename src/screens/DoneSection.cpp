/*
 * Builds the rows of a collapsible section of done tasks and keeps the store's view key entered
 * while they are shown. m_shown ties it together: toggle and hide flip it along with the enter or
 * leave of the key, count picks its source by it, and rows reads it to choose between the header
 * alone and the full section. A confirmed askClear leads to clear, whose end collapses the
 * section.
 */
#include "screens/DoneSection.h"

#include "screens/ListCommands.h"
#include "screens/TaskPage.h"
#include "store/Store.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("DoneSection", text);
}

} // namespace

const QString DoneSection::headerId = QStringLiteral("done-header");
const QString DoneSection::clearId = QStringLiteral("done-clear");

QString doneSectionKey(std::optional<qint64> listId)
{
    return QStringLiteral("done:") + (listId ? QString::number(*listId) : QStringLiteral("inbox"));
}

qint64 doneSectionCount(const Store& store, std::optional<qint64> listId, bool shown)
{
    const QString key = doneSectionKey(listId);
    // A view with pages still to come would count too few, so the server's number stands until the
    // last page is in: with 50 of 120 tasks loaded the count stays 120.
    if (shown && store.loaded().contains(key) && !store.nextOffsets().contains(key)) {
        const QList<TaskItem> tasks = store.views().value(key);
        return std::count_if(tasks.begin(), tasks.end(), [](const TaskItem& task) { return task.done; });
    }
    if (!listId)
        return store.state() ? store.state()->counts.inboxDone.value_or(0) : 0;
    const std::optional<TaskList> list = store.listByID(listId);
    return list ? list->done : 0;
}

QString clearDoneTitle(qint64 count)
{
    return tr("Clear all %1 done tasks in this list?").arg(count);
}

DoneSection::DoneSection(Store& store, std::optional<qint64> listId, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_listId(listId)
    , m_key(doneSectionKey(listId))
{
}

DoneSection::~DoneSection()
{
    // Pays the leave still owed for the last expansion; a hidden section has already left its key.
    if (m_shown)
        m_store.leave(m_key);
}

QList<TaskItem> DoneSection::tasks() const
{
    QList<TaskItem> tasks = m_store.views().value(m_key);
    tasks.removeIf([](const TaskItem& task) { return !task.done; });
    return tasks;
}

QList<ListRow> DoneSection::rows(const MakeRows& makeRows) const
{
    const qint64 done = count();
    if (done < 1)
        return {};
    ListRow header;
    header.kind = ListRow::Kind::doneHeader;
    header.id = headerId;
    header.text = m_shown ? tr("Hide Done") : tr("%1 Done").arg(done);
    QList<ListRow> rows{header};
    if (!m_shown)
        return rows;
    rows.append(makeRows(tasks(), m_key, {}));
    if (m_store.nextOffsets().contains(m_key))
        rows.append(loadMoreRow(m_key));
    ListRow clear;
    clear.kind = ListRow::Kind::footerButton;
    clear.id = clearId;
    clear.text = tr("Clear Done");
    rows.append(clear);
    return rows;
}

void DoneSection::toggle()
{
    m_shown = !m_shown;
    // enter counts the key at once, before its load waits for the server: a hide that comes
    // before the answer leaves a key that was entered.
    if (m_shown)
        detach(m_store.enter(m_key));
    else
        m_store.leave(m_key);
    Q_EMIT changed();
}

void DoneSection::collapse()
{
    if (hide())
        Q_EMIT changed();
}

void DoneSection::settle()
{
    // With every page in, the count follows the cached tasks, so it reaches 0 once the last done
    // one goes.
    if (m_shown && count() < 1)
        hide();
}

void DoneSection::askClear(QWidget* parent)
{
    // The section may go while the question is open; the guarded pointer then makes the answer do
    // nothing.
    QPointer<DoneSection> self(this);
    openConfirmation(parent, clearDoneTitle(count()), std::nullopt, tr("Clear Done"), [self] {
        if (self)
            self->clear();
    });
}

void DoneSection::clear()
{
    QPointer<DoneSection> self(this);
    // clearDone calls back after a failure too, possibly once the section is gone. If the header
    // hid the tasks meanwhile, collapse does nothing, so the key is not left twice.
    clearDone(m_store, m_listId ? QString::number(*m_listId) : QStringLiteral("inbox"), [self] {
        if (self)
            self->collapse();
    });
}

bool DoneSection::hide()
{
    if (!m_shown)
        return false;
    m_shown = false;
    m_store.leave(m_key);
    return true;
}

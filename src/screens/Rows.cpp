/*
 * Makes the rows that task pages show and the context menu of tasks. taskRows() builds each row
 * anew, while TaskRowCache copies rows that are already shown when their task is unchanged. A
 * rebuild with the cache runs in a fixed order: beginRebuild() with the shown rows, rows() or
 * append() for each group, then endRebuild() with the finished page, whose group positions serve
 * the next rebuild. For the menu, taskMenuItems() describes the items as plain data, addItems()
 * makes actions of them and runTaskMenuItem() carries the picked one out through the store.
 */
#include "screens/Rows.h"

#include "store/Store.h"
#include "ui/MenuStyle.h"
#include "ui/Symbols.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonValue>
#include <QMenu>
#include <algorithm>

namespace {

// There is no QObject class here to lend its translation context, so the context "Rows" is named
// by hand.
QString tr(const char* text)
{
    return QCoreApplication::translate("Rows", text);
}

QList<TaskItem> openOf(const QList<TaskItem>& tasks)
{
    QList<TaskItem> open;
    for (const TaskItem& task : tasks) {
        if (!task.done)
            open.append(task);
    }
    return open;
}

// A menu takes "&" for the mark of a keyboard shortcut; a list's name shows as it stands.
QString menuText(const QString& text)
{
    // "R&D" becomes "R&&D", which Qt displays as "R&D".
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

// Calls itself for submenus with the same tasks, so an item at any depth acts on the whole
// selection.
void addItems(QMenu& menu, Store& store, const QList<TaskItem>& tasks, const QList<TaskMenuItem>& items)
{
    for (const TaskMenuItem& item : items) {
        switch (item.kind) {
        case TaskMenuItem::Kind::separator:
            menu.addSeparator();
            break;
        case TaskMenuItem::Kind::submenu: {
            QMenu* submenu = menu.addMenu(menuIcon(symbolNamed(item.symbol)), menuText(item.text));
            submenu->setEnabled(item.enabled);
            addItems(*submenu, store, tasks, item.items);
            break;
        }
        case TaskMenuItem::Kind::action: {
            QAction* action = menu.addAction(menuIcon(symbolNamed(item.symbol)), menuText(item.text));
            action->setEnabled(item.enabled);
            if (item.destructive)
                MenuStyle::markDestructive(action);
            // The lambda holds copies of the tasks and the item, so the caller's lists may go. The
            // store is held by reference and must outlive the menu; the connection ends with the
            // menu.
            QObject::connect(action, &QAction::triggered, &menu,
                             [&store, tasks, item] { runTaskMenuItem(store, tasks, item); });
            break;
        }
        }
    }
}

} // namespace

// The id is fixed, so row ids stay unique only with one heading per page.
ListRow headingRow(const QString& title, const std::optional<QString>& subtitle)
{
    ListRow row;
    row.kind = ListRow::Kind::heading;
    row.id = QStringLiteral("heading");
    row.text = title;
    row.detail = subtitle;
    return row;
}

ListRow addFieldRow(const QString& key, const QString& placeholder, bool first, bool last)
{
    ListRow row;
    row.kind = ListRow::Kind::addField;
    // The lists page rebuilds this same id from a list's view key to find the field, so the two
    // spellings must change together.
    row.id = QStringLiteral("add:") + key;
    row.text = placeholder;
    row.viewKey = key;
    row.first = first;
    row.last = last;
    return row;
}

// The prefix of the kind keeps rows apart that share an id: "done" gives "header:done" here and
// "footer:done" in footerRow().
ListRow sectionHeaderRow(const QString& id, const QString& text)
{
    ListRow row;
    row.kind = ListRow::Kind::sectionHeader;
    row.id = QStringLiteral("header:") + id;
    row.text = text;
    return row;
}

ListRow footerRow(const QString& id, const QString& text)
{
    ListRow row;
    row.kind = ListRow::Kind::footer;
    row.id = QStringLiteral("footer:") + id;
    row.text = text;
    return row;
}

ListRow loadMoreRow(const QString& key)
{
    ListRow row;
    row.kind = ListRow::Kind::loadMore;
    row.id = QStringLiteral("more:") + key;
    row.text = tr("Load More");
    row.viewKey = key;
    return row;
}

namespace {

// "task:<view key>:<task id>", the id as QUuid::toString(WithoutBraces) spells it, written into
// one string: formatting the id on its own and joining the parts costs two more allocations and
// most of the time of a page of thousands of rows.
QString taskRowId(const QString& viewKey, const QUuid& id)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    static constexpr char16_t prefix[] = u"task:";
    // 5 for "task:", 1 for the colon, 36 for 32 hex digits and 4 hyphens; the key "7" makes 43
    // characters. The text starts uninitialized, so the code below has to write exactly this many.
    QString text(5 + viewKey.size() + 1 + 36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    out = std::copy(prefix, prefix + 5, out);
    out = std::copy(viewKey.utf16(), viewKey.utf16() + viewKey.size(), out);
    *out++ = u':';
    // Writes the highest digit first and keeps leading zeros, so the width is fixed: 0x2f with 2
    // digits gives "2" at shift 4, then "f" at shift 0.
    const auto put = [&out](quint32 value, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            *out++ = hex[(value >> shift) & 0xf];
    };
    put(id.data1, 8);
    *out++ = u'-';
    put(id.data2, 4);
    *out++ = u'-';
    put(id.data3, 4);
    *out++ = u'-';
    // The last 8 bytes give 16 digits; the hyphen after two bytes splits them into 4 and 12.
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            *out++ = u'-';
        put(id.data4[i], 2);
    }
    return text;
}

// Makes row, a new one, the row of the task at position i of group, which it reads where it
// stands there. Made in place: a row moved into its list would cost a second pass over it.
void makeTaskRow(ListRow& row, const QList<TaskItem>& group, qsizetype i, const QString& viewKey,
                 TaskRowsOptions options)
{
    // Leaves first, last and offset alone: they depend on the neighbours and are set by place().
    row.kind = ListRow::Kind::task;
    row.id = taskRowId(viewKey, group[i].id);
    row.task = RowTask(group, i);
    row.showList = options.showList;
    row.viewKey = viewKey;
}

// Where the row stands in its group: a group's ends are decided by id, as a task could stand in
// it twice.
void place(ListRow& row, const QList<TaskItem>& group, qsizetype i, TaskRowsOptions options)
{
    const QUuid& id = group[i].id;
    // After a header no task begins the card, since the header does. The group must not be empty
    // here.
    row.first = !options.afterHeader && group.first().id == id;
    row.last = group.last().id == id;
    // The third task of a reorderable group gets 2; -1 marks a row that cannot be reordered.
    row.offset = options.reorderable ? i : -1;
}

} // namespace

QList<ListRow> taskRows(const QList<TaskItem>& group, const QString& viewKey, TaskRowsOptions options)
{
    QList<ListRow> rows;
    rows.reserve(group.size());
    for (qsizetype i = 0; i < group.size(); ++i) {
        ListRow& row = rows.emplaceBack();
        makeTaskRow(row, group, i, viewKey, options);
        place(row, group, i, options);
    }
    return rows;
}

void TaskRowCache::beginRebuild(const QList<ListRow>& shown)
{
    // Keeps a pointer, not a copy: the shown list must live and stay unchanged until endRebuild().
    m_shown = &shown;
    // m_previous stays, because it tells where the groups stand in the shown rows.
    m_current.clear();
    m_shownById.clear();
}

// For callers that put the page together themselves. append() notes a start of 0 in this separate
// list, which says nothing about the page, so the start is replaced by -1 and endRebuild() looks
// for the real one.
QList<ListRow> TaskRowCache::rows(const QList<TaskItem>& group, const QString& viewKey, TaskRowsOptions options)
{
    QList<ListRow> rows;
    append(rows, group, viewKey, options);
    // Where these rows will stand among the page's is found at the end of the rebuild.
    m_current[viewKey].last().start = -1;
    return rows;
}

void TaskRowCache::append(QList<ListRow>& out, const QList<TaskItem>& group, const QString& viewKey,
                          TaskRowsOptions options)
{
    // Groups of one view key are matched by the order they are asked for: the second group of a
    // key is compared with the second one of the last rebuild.
    QList<Group>& groups = m_current[viewKey];
    const auto previousGroups = m_previous.constFind(viewKey);
    const Group* previous = previousGroups != m_previous.cend() && groups.size() < previousGroups->size()
        ? &previousGroups->at(groups.size())
        : nullptr;
    // Options shape the content of a row, such as showList, so rows made with others are no basis
    // for a copy by position.
    if (previous && previous->options != options)
        previous = nullptr;

    // A position in out. It is the position on the page as well only if out is the page's own
    // list, which endRebuild() checks.
    const qsizetype start = out.size();
    out.reserve(start + group.size());
    for (qsizetype i = 0; i < group.size(); ++i) {
        const TaskItem& task = group[i];
        // Copied in place: a temporary would cost a second copy of every row. A kept row reads
        // its task from this group from now on, so the list it read before can go.
        if (const ListRow* kept = shownRow(previous, i, task, viewKey, options)) {
            out.append(*kept);
            if (!out.last().task.reads(group, i))
                out.last().task = RowTask(group, i);
        } else {
            makeTaskRow(out.emplaceBack(), group, i, viewKey, options);
        }
        // Done for kept rows too: a neighbour may have come or gone, so an unchanged task can
        // become the first or last or get another offset.
        place(out.last(), group, i, options);
    }
    // An empty group is recorded as well, with a null id, so that the count of groups per key
    // stays in step for the next rebuild.
    groups.append(Group{group.size(), group.isEmpty() ? QUuid() : group.first().id, options, start});
}

// Looks first where the task stood last time, then by its id among the view's shown rows. Null
// means that the row has to be made anew.
const ListRow* TaskRowCache::shownRow(const Group* previous, qsizetype i, const TaskItem& task,
                                      const QString& viewKey, TaskRowsOptions options)
{
    // A page's first rows have nothing to keep.
    if (!m_shown || m_shown->isEmpty())
        return nullptr;
    // Positions are remembered from the last rebuild, so each is checked against the row that
    // really stands there before it is used.
    const auto fits = [&](qsizetype at) {
        if (at < 0 || at >= m_shown->size())
            return false;
        const ListRow& row = m_shown->at(at);
        return row.kind == ListRow::Kind::task && row.task->id == task.id && row.viewKey == viewKey;
    };
    // Most tasks stand where they stood.
    if (previous && previous->start >= 0 && i < previous->size) {
        // With a group that began at row 4, the task at index 2 is expected at row 6.
        const qsizetype at = previous->start + i;
        // The right task with changed content ends the search here, and its row is made anew.
        if (fits(at))
            return sameTask(*m_shown->at(at).task, task) ? &m_shown->at(at) : nullptr;
    }
    auto byId = m_shownById.find(viewKey);
    // The table is built at the first task of a view that is not in its old place, and kept for
    // the rest of the rebuild. A page where nothing moved never pays for it.
    if (byId == m_shownById.end()) {
        QHash<QUuid, qsizetype> positions;
        if (const auto groups = m_previous.constFind(viewKey); groups != m_previous.cend()) {
            // All groups of the view with these options go in, so a task that moved from one of
            // them to another is still found.
            for (const Group& group : *groups) {
                // A negative start means that the group was not found on the page, so its rows
                // cannot be located.
                if (group.options != options || group.start < 0)
                    continue;
                const qsizetype end = std::min(group.start + group.size, m_shown->size());
                for (qsizetype at = group.start; at < end; ++at) {
                    // For a task shown twice the later position replaces the earlier one.
                    if (m_shown->at(at).kind == ListRow::Kind::task)
                        positions.insert(m_shown->at(at).task->id, at);
                }
            }
        }
        byId = m_shownById.insert(viewKey, std::move(positions));
    }
    // An unknown id gives -1, which fits() refuses.
    const qsizetype at = byId->value(task.id, -1);
    return fits(at) && sameTask(*m_shown->at(at).task, task) ? &m_shown->at(at) : nullptr;
}

// made has to be the complete page in its final order, the same rows that the next beginRebuild()
// receives, as the positions noted here are read against them.
void TaskRowCache::endRebuild(const QList<ListRow>& made)
{
    const auto beginsAt = [&made](const Group& group, const QString& viewKey, qsizetype at) {
        return at >= 0 && at < made.size() && made[at].kind == ListRow::Kind::task
            && made[at].task->id == group.firstId && made[at].viewKey == viewKey;
    };
    // If every group was appended straight to the page, the noted starts hold and the search below
    // is skipped. Empty groups have no row to check.
    bool placed = true;
    for (auto groups = m_current.cbegin(); groups != m_current.cend() && placed; ++groups) {
        for (const Group& group : groups.value())
            placed = placed && (group.size == 0 || beginsAt(group, groups.key(), group.start));
    }
    // Groups made apart from the page's rows are found there: each group's rows stand together,
    // in the order the groups were asked for within their view key, and a group begins at a task
    // row that does not follow a task row of its view.
    if (!placed) {
        // Holds, per view key, the index of the next group to place. With groups of 0 and 3 tasks
        // under one key, the first run of its rows skips the empty group and becomes the start of
        // the second.
        QHash<QString, qsizetype> seen;
        for (qsizetype at = 0; at < made.size(); ++at) {
            const ListRow& row = made[at];
            if (row.kind != ListRow::Kind::task)
                continue;
            if (at > 0 && made[at - 1].kind == ListRow::Kind::task && made[at - 1].viewKey == row.viewKey)
                continue;
            const auto groups = m_current.find(row.viewKey);
            if (groups == m_current.end())
                continue;
            qsizetype& next = seen[row.viewKey];
            // Empty groups have no rows to begin at.
            while (next < groups->size() && groups->at(next).size == 0)
                ++next;
            // The index moves on only when the run begins with the group's first task, so an
            // unexpected run does not shift the groups after it.
            if (next < groups->size() && beginsAt(groups->at(next), row.viewKey, at))
                (*groups)[next++].start = at;
        }
    }
    // The groups just made become the ones to compare with next time. The pointer is dropped
    // below, as the old rows may go away after this call.
    m_previous = std::move(m_current);
    m_current.clear();
    m_shownById.clear();
    m_shown = nullptr;
}


// One open task is enough for Done and Move to…, which then act on the open tasks alone. Reopen
// appears only when all tasks are done, and Delete covers the whole selection. No tasks give no
// items.
QList<TaskMenuItem> taskMenuItems(const QList<TaskItem>& tasks, const QList<TaskList>& lists)
{
    QList<TaskMenuItem> items;
    if (tasks.isEmpty())
        return items;
    const QList<TaskItem> open = openOf(tasks);
    if (!open.isEmpty()) {
        items.append({TaskMenuItem::Kind::action, tr("Done"), QStringLiteral("checkmark.circle"), true, false,
                      TaskMenuItem::Action::complete, 0, {}});
        TaskMenuItem move{TaskMenuItem::Kind::submenu, tr("Move to…"), QStringLiteral("folder"), true, false,
                          TaskMenuItem::Action::none, 0, {}};
        // A target is disabled only when all open tasks are there already. With one of two tasks
        // in the Inbox it stays enabled, and the run skips that one.
        const bool allInInbox = std::all_of(open.begin(), open.end(), [](const TaskItem& t) { return !t.listId; });
        move.items.append({TaskMenuItem::Kind::action, tr("Inbox"), QStringLiteral("tray"), !allInInbox, false,
                           TaskMenuItem::Action::moveToInbox, 0, {}});
        for (const TaskList& list : lists) {
            // listId is optional, so a task in the Inbox, which has none, equals no list's id.
            const bool allThere = std::all_of(open.begin(), open.end(),
                                              [&](const TaskItem& t) { return t.listId == list.id; });
            move.items.append({TaskMenuItem::Kind::action, list.name, QString(), !allThere, false,
                               TaskMenuItem::Action::moveToList, list.id, {}});
        }
        items.append(move);
    } else {
        items.append({TaskMenuItem::Kind::action, tr("Reopen"), QStringLiteral("circle"), true, false,
                      TaskMenuItem::Action::reopen, 0, {}});
    }
    items.append({TaskMenuItem::Kind::separator, QString(), QString(), true, false, TaskMenuItem::Action::none, 0, {}});
    items.append({TaskMenuItem::Kind::action, tr("Delete"), QStringLiteral("trash"), true, true,
                  TaskMenuItem::Action::remove, 0, {}});
    return items;
}

void runTaskMenuItem(Store& store, const QList<TaskItem>& tasks, const TaskMenuItem& item)
{
    switch (item.action) {
    case TaskMenuItem::Action::none:
        break;
    case TaskMenuItem::Action::complete:
        // Done tasks in a mixed selection are left as they are.
        for (const TaskItem& task : openOf(tasks))
            store.complete(task);
        break;
    case TaskMenuItem::Action::reopen:
        // Needs no filter, as the menu offers Reopen only when no task is open.
        for (const TaskItem& task : tasks)
            store.reopen(task, {});
        break;
    case TaskMenuItem::Action::moveToInbox:
        for (const TaskItem& task : openOf(tasks)) {
            // The field map and the function describe the same change, a null "list_id" and an
            // empty listId, and must be kept in step.
            if (task.listId)
                store.update(task, {{QStringLiteral("list_id"), QJsonValue::Null}},
                             [](TaskItem& changed) { changed.listId.reset(); });
        }
        break;
    case TaskMenuItem::Action::moveToList:
        for (const TaskItem& task : openOf(tasks)) {
            // Tasks already in the target list get no update.
            if (task.listId != item.listId) {
                // Copied so that the lambda holds the value itself and does not depend on item.
                const qint64 id = item.listId;
                store.update(task, {{QStringLiteral("list_id"), id}}, [id](TaskItem& changed) { changed.listId = id; });
            }
        }
        break;
    case TaskMenuItem::Action::remove:
        for (const TaskItem& task : tasks)
            store.deleteTask(task);
        break;
    }
}

void addTaskMenu(QMenu& menu, Store& store, const QList<TaskItem>& tasks)
{
    // Before the store has a state, the move submenu offers the Inbox alone.
    addItems(menu, store, tasks, taskMenuItems(tasks, store.state() ? store.state()->lists : QList<TaskList>()));
}

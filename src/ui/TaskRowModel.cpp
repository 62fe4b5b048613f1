#include "ui/TaskRowModel.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace {

// The positions (into values) of one longest strictly increasing subsequence of values.
QList<qsizetype> longestIncreasing(const QList<qsizetype>& values)
{
    // tails[l]: position of the smallest last value of an increasing run of length l + 1.
    QList<qsizetype> tails;
    QList<qsizetype> previous(values.size(), -1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&](qsizetype position, qsizetype value) { return values[position] < value; });
        const qsizetype length = at - tails.begin();
        if (length > 0)
            previous[i] = tails[length - 1];
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<qsizetype> run;
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i])
        run.prepend(i);
    return run;
}

qsizetype indexOfId(const QList<ListRow>& rows, QStringView id)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id)
            return i;
    }
    return -1;
}

bool sameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

// An unchanged row shown reads its task from the list the new rows read it from, so that the
// list it read before can go: rows kept through many changes would otherwise hold a list of every
// change.
void keepReading(ListRow& shown, const ListRow& incoming)
{
    if (!shown.task.sameAs(incoming.task))
        shown.task = incoming.task;
}

} // namespace

RowTask::RowTask(TaskItem task)
{
    m_tasks.emplaceBack(std::move(task));
}

TaskItem& RowTask::edit()
{
    if (m_tasks.size() != 1) {
        TaskItem task = **this;
        m_tasks = QList<TaskItem>();
        m_tasks.emplaceBack(std::move(task));
        m_index = 0;
    }
    return m_tasks.first();
}

const TaskItem& RowTask::none()
{
    static const TaskItem empty;
    return empty;
}

struct TaskRowModel::Id {
    QStringView text;

    friend bool operator==(Id a, Id b) noexcept { return a.text == b.text; }
    friend size_t qHash(Id id, size_t seed) noexcept { return rowIdHash(id.text, seed); }
};

size_t rowIdHash(QStringView id, size_t seed) noexcept
{
    // A task id's last 12 characters are 48 of its random bits. Read as three words and mixed
    // with the seed by multiplying, they hash in a few cycles; qHash of them costs some 40 ns,
    // which thousands of rows pay at every rebuild and layout.
    constexpr qsizetype tail = 12;
    if (id.size() < tail)
        return qHash(id, seed) ^ size_t(id.size());
    quint64 words[3];
    static_assert(sizeof words == tail * sizeof(char16_t));
    std::memcpy(words, id.utf16() + id.size() - tail, sizeof words);
    quint64 hash = quint64(seed) ^ (quint64(id.size()) * 0x9e3779b97f4a7c15ULL);
    for (const quint64 word : words) {
        hash = (hash ^ word) * 0xbf58476d1ce4e5b9ULL;
        hash ^= hash >> 31;
    }
    return size_t(hash);
}

bool sameTask(const TaskItem& a, const TaskItem& b)
{
    // Rows built again from a view that did not change read the very same tasks.
    if (&a == &b)
        return true;
    return a.id == b.id && a.done == b.done && a.listId == b.listId && sameText(a.title, b.title)
        && sameText(a.note, b.note) && sameText(a.due, b.due) && sameText(a.list, b.list) && a.doneAt == b.doneAt
        && a.createdAt == b.createdAt && a.updatedAt == b.updatedAt;
}

bool sameRow(const ListRow& a, const ListRow& b)
{
    // Field by field as operator== compares them, the cheap ones first.
    const bool same = a.kind == b.kind && a.first == b.first && a.last == b.last && a.collapsed == b.collapsed
        && a.showList == b.showList && a.offset == b.offset
        && sameText(a.id, b.id) && sameText(a.text, b.text) && sameText(a.detail, b.detail)
        && sameText(a.viewKey, b.viewKey) && sameTask(*a.task, *b.task);
    Q_ASSERT(same == (a == b));
    return same;
}

TaskRowModel::TaskRowModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

const ListRow* TaskRowModel::rowAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_rows.size())
        return nullptr;
    return &m_rows[index.row()];
}

QModelIndex TaskRowModel::indexOfRow(const QString& id) const
{
    const qsizetype at = indexOfId(m_rows, id);
    return at < 0 ? QModelIndex() : index(int(at));
}

bool TaskRowModel::setRows(QList<ListRow> rows)
{
    // Most changes of the Store edit rows in place: with the same ids in the same order there is
    // nothing to remove, move or insert.
    if (updateInPlace(rows))
        return false;
    // The ids are looked up where they stand in rows, which outlives the tables made of them here.
    QSet<Id> incoming;
    incoming.reserve(rows.size());
    rows.removeIf([&](const ListRow& row) {
        const qsizetype before = incoming.size();
        incoming.insert(Id{row.id});
        return incoming.size() == before;
    });
    if (m_rows.isEmpty() && !rows.isEmpty()) {
        // A page's first rows come in whole.
        beginInsertRows(QModelIndex(), 0, int(rows.size() - 1));
        m_rows = std::move(rows);
        endInsertRows();
        return true;
    }
    removeMissing(incoming);
    const QSet<Id> present = moveToOrder(rows);
    insertNew(rows, present);
    updateChanged(rows);
    return true;
}

bool TaskRowModel::updateInPlace(QList<ListRow>& rows)
{
    if (rows.size() != m_rows.size())
        return false;
    // One pass over both: the changed runs are noted while the ids are checked, and applied only
    // once every id has been found in its place.
    QList<std::pair<qsizetype, qsizetype>> changed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!sameText(rows[i].id, m_rows[i].id))
            return false;
        if (sameRow(m_rows[i], rows[i])) {
            keepReading(m_rows[i], rows[i]);
            continue;
        }
        if (!changed.isEmpty() && changed.last().second == i - 1)
            changed.last().second = i;
        else
            changed.append({i, i});
    }
    for (const auto& [first, last] : changed) {
        std::move(rows.begin() + first, rows.begin() + last + 1, m_rows.begin() + first);
        Q_EMIT dataChanged(index(int(first)), index(int(last)));
    }
    return true;
}

void TaskRowModel::removeMissing(const QSet<Id>& kept)
{
    // From the bottom up, so that the positions of the runs still to remove stay as they are.
    for (qsizetype last = m_rows.size() - 1; last >= 0; --last) {
        if (kept.contains(Id{m_rows[last].id}))
            continue;
        qsizetype first = last;
        while (first > 0 && !kept.contains(Id{m_rows[first - 1].id}))
            --first;
        beginRemoveRows(QModelIndex(), int(first), int(last));
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
}

QSet<TaskRowModel::Id> TaskRowModel::moveToOrder(const QList<ListRow>& rows)
{
    QList<Id> target;
    QList<qsizetype> positions;
    {
        // Looked up in the shown rows before any of them moves.
        QHash<Id, qsizetype> current;
        current.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            current.insert(Id{m_rows[i].id}, i);
        for (const ListRow& row : rows) {
            const auto found = current.constFind(Id{row.id});
            if (found == current.cend())
                continue;
            target.append(Id{row.id});
            positions.append(*found);
        }
    }

    // The rows of a longest run that is already in order stay where they are; each other row is
    // moved, in the target order, to just after the row that precedes it there. That is the least
    // number of moves, so one dragged task is one move, not a shift of every row it passed.
    QSet<qsizetype> staying;
    for (qsizetype i : longestIncreasing(positions))
        staying.insert(i);
    for (qsizetype k = 0; k < target.size(); ++k) {
        if (staying.contains(k))
            continue;
        const qsizetype from = indexOfId(m_rows, target[k].text);
        const qsizetype before = k == 0 ? 0 : indexOfId(m_rows, target[k - 1].text) + 1;
        if (before == from || before == from + 1)
            continue;
        beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(before));
        m_rows.move(from, before > from ? before - 1 : before);
        endMoveRows();
    }
    return QSet<Id>(target.begin(), target.end());
}

void TaskRowModel::insertNew(const QList<ListRow>& rows, const QSet<Id>& present)
{
    for (qsizetype first = 0; first < rows.size(); ++first) {
        if (present.contains(Id{rows[first].id}))
            continue;
        qsizetype end = first + 1;
        while (end < rows.size() && !present.contains(Id{rows[end].id}))
            ++end;
        beginInsertRows(QModelIndex(), int(first), int(end - 1));
        m_rows.insert(first, end - first, ListRow());
        std::copy(rows.begin() + first, rows.begin() + end, m_rows.begin() + first);
        endInsertRows();
        first = end - 1;
    }
}

void TaskRowModel::updateChanged(const QList<ListRow>& rows)
{
    Q_ASSERT(rows.size() == m_rows.size());
    for (qsizetype first = 0; first < rows.size(); ++first) {
        if (sameRow(m_rows[first], rows[first])) {
            keepReading(m_rows[first], rows[first]);
            continue;
        }
        qsizetype last = first;
        while (last + 1 < rows.size() && !sameRow(m_rows[last + 1], rows[last + 1]))
            ++last;
        std::copy(rows.begin() + first, rows.begin() + last + 1, m_rows.begin() + first);
        Q_EMIT dataChanged(index(int(first)), index(int(last)));
        first = last;
    }
}

int TaskRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TaskRowModel::data(const QModelIndex& index, int role) const
{
    const ListRow* row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row->kind == ListRow::Kind::task ? row->task->title : row->text;
    case KindRole:
        return int(row->kind);
    case RowIdRole:
        return row->id;
    case TaskIdRole:
        return row->kind == ListRow::Kind::task ? QVariant(row->task->id) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TaskRowModel::flags(const QModelIndex& index) const
{
    const ListRow* row = rowAt(index);
    if (!row)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (row->selectable())
        flags |= Qt::ItemIsSelectable;
    if (row->reorderable())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

Qt::DropActions TaskRowModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

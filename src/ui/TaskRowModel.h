#pragma once

#include "api/Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The task of a task row, read where it stands in the list of tasks the row was made from: a page
// of thousands of rows holds that list once instead of a copy of every task, whose texts would
// each be touched to be shared again. The list cannot change under the row: a list that is
// changed while shared is copied first. A task row made from a task of its own holds a list of one.
class RowTask {
public:
    RowTask() = default;
    RowTask(TaskItem task);  // NOLINT(google-explicit-constructor): a row's task is set like a TaskItem
    RowTask(const QList<TaskItem>& tasks, qsizetype index)
        : m_tasks(tasks)
        , m_index(index)
    {
        Q_ASSERT(index >= 0 && index < tasks.size());
    }

    const TaskItem& operator*() const { return m_tasks.isEmpty() ? none() : m_tasks.at(m_index); }
    const TaskItem* operator->() const { return &**this; }
    // The task to change in place: a copy of its own first, so the list it came from stays as it is.
    TaskItem& edit();
    // Whether this reads the task at index of that very list (not of an equal one).
    bool reads(const QList<TaskItem>& tasks, qsizetype index) const
    {
        return m_index == index && m_tasks.constData() == tasks.constData() && !m_tasks.isEmpty();
    }
    bool sameAs(const RowTask& other) const { return m_index == other.m_index && m_tasks.constData() == other.m_tasks.constData(); }

    bool operator==(const RowTask& other) const { return **this == *other; }

private:
    static const TaskItem& none();

    QList<TaskItem> m_tasks;
    qsizetype m_index = 0;
};

// One row of a task page. A page describes all its rows as these plain values; the model turns
// each new description into the smallest set of row changes, matched by id.
struct ListRow {
    enum class Kind {
        heading,  // the page's title (text) and optional subtitle (detail)
        addField,  // a card with a plus sign and a field for new tasks of viewKey; text: the placeholder
        task,  // one task as a card row, which shows its title and subtitle line (TaskRowText.h)
        sectionHeader,  // plain text above a group of cards ("Done", a day)
        doneHeader,  // the button that shows or hides the done tasks of a list (text: its title)
        listHeader,  // a card row with a list's name (text), open count (detail), plus and chevron
        cardText,  // a line of secondary text inside a card ("No tasks")
        newList,  // a card with a plus sign and the field that names a new list; text: the placeholder
        footer,  // secondary text under a section (an empty page's hint)
        loadMore,  // the "Load More" button of viewKey
        footerButton,  // a button of secondary text under a section ("Clear Done"); text: its label
    };

    Kind kind = Kind::task;
    // Unique within the page: the diff matches old and new rows by it.
    QString id;
    QString text;
    std::optional<QString> detail;
    RowTask task;  // kind task only
    // The row opens or closes a card (task, addField, listHeader, cardText, newList).
    bool first = false;
    bool last = false;
    // listHeader: the list's section is collapsed to its header (the chevron points right).
    bool collapsed = false;
    // task: its subtitle begins with its list's name.
    bool showList = false;
    // task: the view its group comes from; addField: where typed tasks go; loadMore: what it loads.
    QString viewKey;
    // task: its index in viewKey's view when the rows may be dragged into a new order, else -1.
    qsizetype offset = -1;

    bool operator==(const ListRow&) const = default;

    // Only task rows take part in the selection.
    bool selectable() const { return kind == Kind::task; }
    bool reorderable() const { return kind == Kind::task && offset >= 0 && !viewKey.isEmpty(); }
};

// Equality of tasks and of rows, as operator== gives it, found without reading the characters of
// texts that share their data: a page is rebuilt from copies of the rows and tasks it showed, and
// comparing thousands of them by their characters would read every title and note again.
bool sameTask(const TaskItem& a, const TaskItem& b);
bool sameRow(const ListRow& a, const ListRow& b);

// A hash of a row id from its length and its last characters, for the tables of a page's rows:
// the ids of task rows begin alike ("task:<view key>:") and differ in the task id they end with,
// and hashing all the characters of thousands of ids is the dearest part of looking them up.
size_t rowIdHash(QStringView id, size_t seed = 0) noexcept;

// The flat row model of one task page. Never reset on a change of the Store: a reset would drop
// the text editors, the selection and the scroll position. setRows diffs by row id instead and
// reports removals, moves, insertions and changed rows, in that order.
class TaskRowModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // int of ListRow::Kind
        RowIdRole,  // QString
        TaskIdRole,  // QUuid, task rows only
    };

    explicit TaskRowModel(QObject* parent = nullptr);

    const QList<ListRow>& rows() const { return m_rows; }
    const ListRow& row(int index) const { return m_rows.at(index); }
    // The row of an index of this model, or null.
    const ListRow* rowAt(const QModelIndex& index) const;
    // The index of the row with that id, or an invalid one.
    QModelIndex indexOfRow(const QString& id) const;

    // Rows with an id met before are dropped, so ids stay unique. True when rows were removed,
    // moved or inserted; false when every row kept its place (some may have changed).
    bool setRows(QList<ListRow> rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    // A row id as the characters of a row that outlives its use.
    struct Id;
    // Takes rows whose ids stand exactly where the shown ones do; false, changing nothing, for others.
    bool updateInPlace(QList<ListRow>& rows);
    void removeMissing(const QSet<Id>& kept);
    // Gives the ids of the rows that were there already.
    QSet<Id> moveToOrder(const QList<ListRow>& rows);
    void insertNew(const QList<ListRow>& rows, const QSet<Id>& present);
    void updateChanged(const QList<ListRow>& rows);

    QList<ListRow> m_rows;
};

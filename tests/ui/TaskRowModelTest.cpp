/*
 * Drives TaskRowModel::setRows from one list of rows to another and checks both the rows it ends
 * with and the signals it sends on the way. Most tests build rows from short strings of ids, fill
 * a model, then give it a second list that it has to reach by inserting, removing, moving and
 * changing rows. A TesterWarnings object must exist before the model is exercised, since it
 * collects what the model tester reports, while a Signals object comes after the first fill so
 * that its counts cover just the change under test. The remaining tests check what setRows relies
 * on: comparing rows, and rows that read their task from a shared list.
 */
#include "ui/TaskRowModel.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QLineEdit>
#include <QListView>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Rows named by one letter each: "abc" is three rows with ids a, b and c.
QList<ListRow> rowsOf(const QString& ids, const QString& title = QString())
{
    QList<ListRow> rows;
    for (QChar id : ids) {
        ListRow row;
        row.kind = ListRow::Kind::task;
        row.id = id;
        // A version 5 UUID is computed from the letter, so two calls with the same letter give the
        // same task id. With random ids, rows built by separate calls would differ, and cases
        // expecting no dataChanged would fail.
        row.task.edit().id = QUuid::createUuidV5(QUuid(), QString(id));
        row.task.edit().title = title.isEmpty() ? QString(id) : title;
        rows.append(row);
    }
    return rows;
}

QString idsOf(const TaskRowModel& model)
{
    QString ids;
    for (const ListRow& row : model.rows())
        ids += row.id;
    return ids;
}

// Fails the test for anything QAbstractItemModelTester finds wrong with the model's signals.
class TesterWarnings {
public:
    // The list is static and outlives each object, so it is emptied here before recording starts.
    // The previous handler is kept for the destructor to put back.
    TesterWarnings() { s_messages.clear(), m_previous = qInstallMessageHandler(&TesterWarnings::record); }
    ~TesterWarnings() { qInstallMessageHandler(m_previous); }
    const QStringList& messages() const { return s_messages; }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Warnings and anything graver are recorded, whichever code logs them while the object
        // lives; debug and info messages are dropped.
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_messages.append(message);
    }
    // Static because Qt takes a plain function pointer as its handler, which leaves record() no
    // object to write to. Two objects alive at once would share this list.
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

// The spies count from construction onwards, so build this after the rows that serve as the
// starting point are set.
struct Signals {
    explicit Signals(TaskRowModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted)
        , removed(&model, &QAbstractItemModel::rowsRemoved)
        , moved(&model, &QAbstractItemModel::rowsMoved)
        , changed(&model, &QAbstractItemModel::dataChanged)
        , reset(&model, &QAbstractItemModel::modelReset)
        , layout(&model, &QAbstractItemModel::layoutChanged)
    {
    }
    QSignalSpy inserted, removed, moved, changed, reset, layout;
};

// The counts are of signals, not rows: neighbouring rows inserted or removed together count once.
struct DiffCase {
    const char* name;
    const char* from;
    const char* to;
    int inserts;
    int removes;
    int moves;
};

class TaskRowModelDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(TaskRowModelDiff, ReachesTheNewRowsWithTheFewestChanges)
{
    const DiffCase c = GetParam();
    TesterWarnings warnings;
    TaskRowModel model;
    model.setRows(rowsOf(QString::fromLatin1(c.from)));
    // Warning mode makes the tester log a violation instead of ending the test, which is how it
    // reaches the warnings object above.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    Signals spy(model);

    model.setRows(rowsOf(QString::fromLatin1(c.to)));

    EXPECT_EQ(idsOf(model), QString::fromLatin1(c.to));
    EXPECT_EQ(spy.inserted.count(), c.inserts);
    EXPECT_EQ(spy.removed.count(), c.removes);
    EXPECT_EQ(spy.moved.count(), c.moves);
    // Rows with the same letter are equal in both lists, so even a moved row must not be reported
    // as changed.
    EXPECT_EQ(spy.changed.count(), 0);
    EXPECT_EQ(spy.reset.count(), 0);
    EXPECT_EQ(spy.layout.count(), 0);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(u'\n').toStdString();
}

// A worked case is "abcde" to "xdbe": a and c go as two runs because b stands between them, x
// comes in as one, and the remaining b, d, e become d, b, e with one move. In "Reversed" just one
// row can stay where it is, so the other four each need a move.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskRowModelDiff,
    ::testing::Values(DiffCase{"NothingChanged", "abc", "abc", 0, 0, 0},
                      DiffCase{"OneRunInserted", "", "abc", 1, 0, 0},
                      DiffCase{"OneRunRemoved", "abc", "", 0, 1, 0},
                      DiffCase{"TwoRunsInserted", "abc", "xabyc", 2, 0, 0},
                      DiffCase{"ARunFromTheMiddle", "abcde", "ae", 0, 1, 0},
                      DiffCase{"ThreeSeparateRuns", "abcde", "bd", 0, 3, 0},
                      DiffCase{"TheFirstToTheEnd", "abcde", "bcdea", 0, 0, 1},
                      DiffCase{"TheLastToTheTop", "abcde", "eabcd", 0, 0, 1},
                      DiffCase{"OneRowUpTwoPlaces", "abcde", "adbce", 0, 0, 1},
                      DiffCase{"Reversed", "abcde", "edcba", 0, 0, 4},
                      DiffCase{"AllKindsAtOnce", "abcde", "xdbe", 1, 2, 1}),
    [](const ::testing::TestParamInfo<DiffCase>& info) { return info.param.name; });

TEST(TaskRowModel, ChangedRowsGetDataChangedOnly)
{
    TesterWarnings warnings;
    TaskRowModel model;
    // Attached while the model is still empty, so the first fill is checked as well as the change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setRows(rowsOf(QStringLiteral("abcd")));
    Signals spy(model);

    QList<ListRow> rows = rowsOf(QStringLiteral("abcd"));
    rows[1].task.edit().title = QStringLiteral("renamed");
    rows[2].task.edit().done = true;
    rows[3].detail = QStringLiteral("Work");
    model.setRows(rows);

    ASSERT_EQ(spy.changed.count(), 1);  // b, c and d are one run
    EXPECT_EQ(spy.changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(spy.changed[0][1].value<QModelIndex>().row(), 3);
    EXPECT_EQ(model.rows(), rows);
    EXPECT_EQ(spy.inserted.count() + spy.removed.count() + spy.moved.count() + spy.reset.count(), 0);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(u'\n').toStdString();
}

TEST(TaskRowModel, RowsWithAnIdMetBeforeAreDropped)
{
    TaskRowModel model;
    model.setRows(rowsOf(QStringLiteral("abab")));
    EXPECT_EQ(idsOf(model), QStringLiteral("ab"));
}

// Task row ids end in their task's id, and the model's tables hash an id by its end: rows whose
// ids end alike are still told apart by the rest, in a page's first rows and in each change.
TEST(TaskRowModel, IdsThatEndAlikeStayApart)
{
    // Every id below ends in these same characters; an empty head gives an id that is the tail
    // alone.
    const QString tail = QStringLiteral("4b1d2c3e-5f60-4718-9a2b-3c4d5e6f7a8b");
    const auto rows = [&](const QStringList& heads) {
        QList<ListRow> made;
        for (const QString& head : heads) {
            ListRow row;
            row.id = head + tail;
            row.task.edit().title = head;
            made.append(row);
        }
        return made;
    };
    const auto heads = [&](const TaskRowModel& model) {
        QStringList shown;
        for (const ListRow& row : model.rows())
            shown.append(row.id.chopped(tail.size()));
        return shown;
    };
    TesterWarnings warnings;
    TaskRowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Each pair holds the heads given and those expected after repeats are dropped, the first of
    // them keeping its place. The steps run on one model, so the first fills it from empty and
    // each later one is a change from the step before. In the third, the two empty heads are the
    // same id, and the second goes.
    const QList<std::pair<QStringList, QStringList>> steps{
        {{"task:inbox:", "task:done:inbox:", "task:today:", "task:inbox:", ""},
         {"task:inbox:", "task:done:inbox:", "task:today:", ""}},
        {{"task:done:inbox:", "b", "task:inbox:", "b"}, {"task:done:inbox:", "b", "task:inbox:"}},
        {{"", "task:inbox:", "", "a"}, {"", "task:inbox:", "a"}},
        {{"a", "task:today:", "task:inbox:"}, {"a", "task:today:", "task:inbox:"}},
    };
    for (const auto& [given, shown] : steps) {
        model.setRows(rows(given));
        EXPECT_EQ(heads(model), shown);
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(u'\n').toStdString();
}

TEST(TaskRowModel, RandomChangesKeepTheModelConsistent)
{
    TesterWarnings warnings;
    TaskRowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The fixed seed gives the same sequence each run, so a failing round can be reproduced.
    QRandomGenerator random(20240501);
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    for (int round = 0; round < 300; ++round) {
        QString ids = alphabet;
        std::shuffle(ids.begin(), ids.end(), random);
        // The upper bound of bounded() is exclusive, so the added one lets all 26 letters through;
        // lengths run from 0, an empty model, to 26.
        ids.truncate(random.bounded(alphabet.size() + 1));
        // All rows of a round share one of three titles. When it differs from the last round's,
        // the rows that stay also change, mixing data changes with inserts, removes and moves.
        model.setRows(rowsOf(ids, QString::number(random.bounded(3))));
        // Stops at the first mismatch, since each later round would start from the wrong rows.
        ASSERT_EQ(idsOf(model), ids) << "round " << round;
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(u'\n').toStdString();
}

TEST(TaskRowModel, SelectionAndEditorsFollowTheirRowsThroughAChange)
{
    TaskRowModel model;
    model.setRows(rowsOf(QStringLiteral("abcde")));
    QListView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.selectionModel()->select(model.index(3), QItemSelectionModel::Select);  // d
    auto* editor = new QLineEdit;
    // The view takes ownership of the editor and ties it to the row's persistent index. A model
    // reset would discard it, so its survival shows that the row was carried through the change.
    view.setIndexWidget(model.index(1), editor);  // b
    editor->setText(QStringLiteral("draft"));
    const QPersistentModelIndex c(model.index(2));

    // d moves to the top, a goes, x comes in before b, c changes.
    QList<ListRow> rows = rowsOf(QStringLiteral("dxbce"));
    // Index 3 is c in the new order: d, x, b, c, e.
    rows[3].task.edit().title = QStringLiteral("changed");
    model.setRows(rows);

    ASSERT_EQ(idsOf(model), QStringLiteral("dxbce"));
    const QModelIndexList selected = view.selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model.rowAt(selected[0])->id, QStringLiteral("d"));
    EXPECT_EQ(view.indexWidget(model.indexOfRow(QStringLiteral("b"))), editor);
    EXPECT_EQ(editor->text(), QStringLiteral("draft"));
    // c began at row 2: losing a takes it up one, and d and x arriving above take it down two.
    EXPECT_EQ(c.row(), 3);
}

TEST(TaskRowModel, FlagsFollowTheRowKind)
{
    QList<ListRow> rows = rowsOf(QStringLiteral("ab"));
    rows[1].viewKey = QStringLiteral("inbox");
    // Zero counts as a real offset: this row is expected to be draggable, unlike the one left
    // without a view key and offset.
    rows[1].offset = 0;
    ListRow heading;
    heading.kind = ListRow::Kind::heading;
    heading.id = QStringLiteral("heading");
    // Puts the heading at row 0 and shifts a to 1 and b to 2, which the indexes below rely on.
    rows.prepend(heading);
    TaskRowModel model;
    model.setRows(rows);

    EXPECT_EQ(model.flags(model.index(0)), Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(model.index(1)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    EXPECT_EQ(model.flags(model.index(2)), Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    EXPECT_EQ(model.data(model.index(2), TaskRowModel::TaskIdRole).toUuid(), rows[2].task->id);
    EXPECT_FALSE(model.data(model.index(0), TaskRowModel::TaskIdRole).isValid());
}

} // namespace

namespace {

// sameRow and sameTask find the rows and tasks equal that operator== finds equal, and tell apart
// those that differ in any one field, whether or not their texts share data.
TEST(SameRow, AgreesWithEqualityFieldByField)
{
    ListRow base = rowsOf(QStringLiteral("a")).first();
    base.detail = QStringLiteral("Work");
    base.viewKey = QStringLiteral("inbox");
    base.task.edit().note = QStringLiteral("note");
    base.task.edit().doneAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    // Each entry alters one field to a value that base does not have. The first ten touch the row
    // itself, the last ten its task. An optional field may be both emptied and given another
    // value, as detail is.
    const std::function<void(ListRow&)> changes[] = {
        [](ListRow& r) { r.kind = ListRow::Kind::footer; },
        [](ListRow& r) { r.id = QStringLiteral("b"); },
        [](ListRow& r) { r.text = QStringLiteral("text"); },
        [](ListRow& r) { r.detail.reset(); },
        [](ListRow& r) { r.detail = QStringLiteral("Home"); },
        [](ListRow& r) { r.first = true; },
        [](ListRow& r) { r.last = true; },
        [](ListRow& r) { r.collapsed = true; },
        [](ListRow& r) { r.viewKey = QStringLiteral("list:1"); },
        [](ListRow& r) { r.offset = 3; },
        [](ListRow& r) { r.task.edit().id = QUuid::createUuid(); },
        [](ListRow& r) { r.task.edit().title = QStringLiteral("other"); },
        [](ListRow& r) { r.task.edit().note.reset(); },
        [](ListRow& r) { r.task.edit().due = QStringLiteral("2024-05-02"); },
        [](ListRow& r) { r.task.edit().listId = 4; },
        [](ListRow& r) { r.task.edit().list = QStringLiteral("Work"); },
        [](ListRow& r) { r.task.edit().done = true; },
        [](ListRow& r) { r.task.edit().doneAt.reset(); },
        [](ListRow& r) { r.task.edit().createdAt = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC); },
        [](ListRow& r) { r.task.edit().updatedAt = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // A fresh copy each time keeps the differences from piling up. It starts out sharing
        // base's data, so edit() must also leave base's task untouched.
        ListRow changed = base;
        changes[i](changed);
        EXPECT_FALSE(sameRow(base, changed)) << "change " << i;
        // For the first ten changes both sides are true, as the task is still equal; for the rest
        // both are false.
        EXPECT_EQ(sameTask(*base.task, *changed.task), base.task == changed.task) << "change " << i;
    }
    // Equal texts that do not share their data are equal all the same.
    ListRow copied = base;
    // Going through UTF-8 builds a new string with its own buffer, so equality cannot be settled
    // by comparing data pointers.
    copied.task.edit().title = QString::fromUtf8(base.task->title.toUtf8());
    copied.id = QString::fromUtf8(base.id.toUtf8());
    EXPECT_TRUE(sameRow(base, copied));
    EXPECT_TRUE(sameRow(base, base));
}

TEST(TaskRowModel, RowsThatKeepTheirPlacesAreChangedInPlace)
{
    TaskRowModel model;
    EXPECT_TRUE(model.setRows(rowsOf(QStringLiteral("abc"))));
    QList<ListRow> rows = rowsOf(QStringLiteral("abc"));
    rows[2].task.edit().title = QStringLiteral("renamed");
    Signals spy(model);
    // setRows returns false when the same ids stay in the same places, even though a title
    // changed. It returns true for the first fill above and for the swap of b and c below.
    EXPECT_FALSE(model.setRows(rows));
    EXPECT_EQ(spy.changed.count(), 1);
    EXPECT_EQ(model.rows(), rows);
    EXPECT_TRUE(model.setRows(rowsOf(QStringLiteral("acb"))));
}

// A row reads its task where it stands in the list it was made from, and keeps it as it was read:
// the list changed afterwards, or the row's own task changed, leave the other alone.
TEST(RowTask, KeepsTheTaskAsItWasRead)
{
    QList<TaskItem> tasks(2);
    tasks[0].title = QStringLiteral("a");
    tasks[1].title = QStringLiteral("b");
    RowTask read(tasks, 1);
    // Equal addresses show that the row reads the list's own element and not a copy. The as_const
    // matters: the list is shared with the row, so a non-const [] would detach it and yield
    // another address.
    EXPECT_EQ(&*read, &std::as_const(tasks)[1]);

    // Writing through the non-const [] detaches tasks from the data the row still holds, so the
    // row goes on reading "b".
    tasks[1].title = QStringLiteral("b changed");
    EXPECT_EQ(read->title, QStringLiteral("b"));

    RowTask edited(tasks, 0);
    edited.edit().title = QStringLiteral("a edited");
    EXPECT_EQ(edited->title, QStringLiteral("a edited"));
    EXPECT_EQ(tasks[0].title, QStringLiteral("a"));
    // A row without a task can still be read, and gives an empty one.
    EXPECT_EQ(RowTask()->title, QString());
}

// Rows equal to the shown ones but read from a newer list of the same tasks (the view was copied
// by a change elsewhere in it) leave the shown rows as they are, yet those read from the newer
// list from then on: rows kept through many changes must not hold on to a list of every change.
TEST(TaskRowModel, UnchangedRowsReadTheirTasksFromTheNewRows)
{
    const auto rowsFrom = [](const QList<TaskItem>& tasks, const QString& ids) {
        QList<ListRow> rows;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            ListRow row;
            row.id = ids[i];
            // Row i reads task i whatever its letter, so the order of the tasks must match the
            // order of the ids.
            row.task = RowTask(tasks, i);
            rows.append(row);
        }
        return rows;
    };
    QList<TaskItem> tasks(4);
    for (qsizetype i = 0; i < tasks.size(); ++i)
        tasks[i].title = QString::number(i);
    const struct {
        const char* name;
        QString from;
        QString to;
    } cases[] = {
        {"every row in its place", QStringLiteral("abc"), QStringLiteral("abc")},
        {"a row comes in between", QStringLiteral("abc"), QStringLiteral("abdc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskRowModel model;
        model.setRows(rowsFrom(tasks, c.from));
        QList<TaskItem> newer = tasks;
        // Copying a QList shares its buffer. Detaching gives newer its own, without which its
        // elements could have the same addresses as the old ones and the check below would prove
        // nothing.
        newer.detach();
        // The inserted row reads the fourth task; the others keep theirs.
        if (c.to.size() > c.from.size())
            newer.move(3, 2);
        // With "abdc" the moved list holds the titles 0, 1, 3, 2: d reads "3" at index 2, and c
        // still reads "2", now at index 3. So c is unchanged in content but has to read from
        // another position as well as another list.
        model.setRows(rowsFrom(newer, c.to));
        ASSERT_EQ(model.rowCount(), c.to.size());
        // Addresses are compared because the titles are equal in both lists and could not tell
        // which one a row reads.
        for (int i = 0; i < model.rowCount(); ++i)
            EXPECT_EQ(&*model.row(i).task, &std::as_const(newer)[i]) << "row " << i;
    }
}

} // namespace

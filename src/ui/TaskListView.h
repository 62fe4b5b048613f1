#pragma once

#include "api/Records.h"
#include "store/Store.h"
#include "ui/TaskRowModel.h"

#include <QList>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class Nav;
class QLineEdit;
class QMenu;
class TaskCards;

// The ids of every task in every cached view.
QSet<QUuid> loadedTaskIDs(const Store::Views& views);

// Drops from Nav.selection the ids that no cached view holds any more. A selection whose tasks
// are all still cached is left alone, so it signals nothing.
void pruneSelection(const Store& store, Nav& nav);

// What the single-key shortcuts of a task list do.
enum class TaskKey {
    ignored,  // the key goes on to the next handler
    complete,  // check off the open tasks of the selection
    reopen,  // every selected task is done: reopen them all
    showInspector,
};
// The action of the typed text ("x", " " or "e") for the selected tasks. Nothing with an empty
// selection or while a text field has the focus, so the characters reach the field.
TaskKey taskKeyAction(const QString& text, const QList<TaskItem>& selected, bool textFocus);

// A drag of task rows, as the Store's reorder takes it: the moved tasks' offsets in the view of
// key and the offset before which they go, both counted before the move.
struct TaskDrop {
    QString key;
    QSet<qsizetype> from;
    qsizetype to = 0;

    bool operator==(const TaskDrop&) const = default;
};
// Maps dropping the rows at the positions dragged in front of row `before` (rows.size() for the
// end) to a reorder of their view. None when a dragged row cannot be reordered, the rows come from
// different views, the drop lies outside their group of rows, or the drop would change nothing.
std::optional<TaskDrop> mapDrop(const QList<ListRow>& rows, const QList<int>& dragged, int before);

// The frame every task page puts its rows into: one list over a flat row model painted by the
// card delegate. It binds the list's selection to Nav.selection, offers the context menu, the
// primary action (double-click or Return renames the task in its row), Delete and the keys x,
// space and e, opens the inspector, keeps the selection free of tasks that left the cache, and
// publishes the selected tasks to the window's menu commands.
class TaskListView final : public QListView {
    Q_OBJECT

public:
    TaskListView(Store& store, Nav& nav, QWidget* parent = nullptr);
    ~TaskListView() override;

    TaskRowModel& rows() { return *m_model; }
    // Lays the rows out; at the top of the list the rows in view are measured first, so that the
    // first paint needs no second layout of every row when one of their estimates is off.
    void doItemsLayout() override;
    // Takes the page's rows: the model diffs them against the shown ones, so text fields, the
    // selection and the scroll position survive.
    void setRows(QList<ListRow> rows);

    // The selected tasks: for each id of Nav.selection, in the set's order, its current copy.
    QList<TaskItem> selectedItems() const;
    // Opens the inspector, after widening the window, unless it is open.
    void showInspector();
    // A row asks for its task to be opened: that task alone is selected and the inspector shown.
    void openTask(const TaskItem& task);
    // The tasks a right-click or double-click on the row acts on: the selection when the row is
    // selected, else the row's task alone; none for a row that is not a task.
    std::optional<QSet<QUuid>> targetsAt(const QModelIndex& index) const;
    // The context menu for the ids it was opened on; empty when there is nothing to offer.
    QMenu* contextMenuFor(const QSet<QUuid>& ids, QWidget* parent);
    // What the context menu offers for its tasks after Show Details. The task menu belongs to the
    // pages, which hand it to their frame.
    using TaskMenu = std::function<void(QMenu& menu, const QList<TaskItem>& tasks)>;
    void setTaskMenu(TaskMenu taskMenu) { m_taskMenu = std::move(taskMenu); }
    // What the context menu of a row that is not a task offers (a list header's commands); rows
    // the page adds nothing for have no menu.
    using RowMenu = std::function<void(QMenu& menu, const ListRow& row)>;
    void setRowMenu(RowMenu rowMenu) { m_rowMenu = std::move(rowMenu); }
    // The context menu of a row that is not a task; null when it offers nothing.
    QMenu* rowMenuFor(const ListRow& row, QWidget* parent);
    // Puts the caret into the first add field of the page.
    void focusAddField();
    // The text field of an add-field or New List row; null for other rows and unknown ids.
    QLineEdit* fieldOf(const QString& rowId) const;
    // A line of text centred over the page, or none.
    void setMessage(std::optional<QString> message);
    const std::optional<QString>& message() const { return m_message; }

    // Public for tests: the actions the keys and the mouse lead to.
    void primaryAction(const QSet<QUuid>& ids);
    void deleteSelected();

Q_SIGNALS:
    // A row that acts as a button was clicked (done header, list header, Load More).
    void rowTriggered(const QString& rowId);
    // The add button of a list header was clicked.
    void addButtonTriggered(const QString& rowId);
    // Return in the New List field, with its text as typed; the field keeps it.
    void newListSubmitted(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The rows the viewport shows, top to bottom, in the layout as it stands.
    QList<const ListRow*> rowsInView() const;
    // Measures the rows in view whose heights are estimates, and lays the list out again when
    // one of them differs, before anything is painted.
    void measureRowsInView();
    void applySelection();
    void syncRenameEditor();
    // The rename field's draft changed: the row is measured with it.
    void renameDraftChanged(const QString& rowId, const QString& draft);
    // The rows that carry an add or New List field, found again when rows moved.
    void findFieldRows();
    void syncAddFields();
    void publish();
    int dropPosition(const QPoint& position) const;
    void setDropPosition(int before);

    Store& m_store;
    Nav& m_nav;
    TaskRowModel* m_model = nullptr;
    TaskCards* m_cards = nullptr;
    // Set while the model or the Nav is being copied into the list's selection, so the list's own
    // selection signal does not write back.
    bool m_quiet = false;
    QPointer<QWidget> m_renameField;
    QList<int> m_fieldRows;
    QList<int> m_dragged;
    int m_dropBefore = -1;
    std::optional<QString> m_message;
    TaskMenu m_taskMenu;
    RowMenu m_rowMenu;
};

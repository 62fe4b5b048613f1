#pragma once

#include "api/Records.h"
#include "ui/Nav.h"
#include "ui/Symbols.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QMessageBox>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

class QLineEdit;
class SearchField;
class Store;

// One row of the sidebar.
struct SidebarRow {
    enum class Kind { place, header, newList };

    Kind kind = Kind::place;
    QString label;
    Symbol symbol = Symbol::tray;
    qint64 badge = 0;  // 0 shows no badge
    std::optional<Nav::Place> place;  // the page the row selects; none for the header and New List

    // Stable across states: "inbox", "lists", "done", "header", "list:<id>", "newList".
    QString key() const;

    bool operator==(const SidebarRow&) const = default;
};

// The rows for a server state, top to bottom: Inbox, Lists, Done, the "Lists" header, one row per
// list in the state's order, the New List row. Counts come from the state alone; without one
// every count is 0 and there are no list rows.
QList<SidebarRow> sidebarRows(const std::optional<State>& state);
// The index of the row that shows the place; -1 when no row does (a list the state no longer has).
qsizetype sidebarRowOf(const QList<SidebarRow>& rows, const std::optional<Nav::Place>& place);
// The key of the row the keyboard goes on from when the rows first to last go: the next row after
// them that can be chosen, else the nearest one before them; none when no such row is left.
std::optional<QString> neighbourRowKey(const QList<SidebarRow>& rows, qsizetype first, qsizetype last);
// The badge's text: the count, or nothing for 0.
QString badgeText(qint64 count);

// The list a successful "New List" made: the first list of the state whose name equals the typed
// name trimmed of spaces and tabs, compared without regard to case.
std::optional<qint64> createdListId(const std::optional<State>& state, const QString& typed);

// A drag of list rows: the offsets in the state's lists before the move, and the offset before
// which they go.
struct ListMove {
    QSet<qsizetype> from;
    qsizetype to = 0;

    bool operator==(const ListMove&) const = default;
};
// The move for a list row dragged from sourceRow and dropped before the row insertBefore (rows as
// sidebarRows gives them; the New List row's index drops after the last list). None when the
// source is not a list row or the drop lands outside the list rows.
std::optional<ListMove> listDrop(const QList<SidebarRow>& rows, qsizetype sourceRow, qsizetype insertBefore);

// The rows as a model. New rows are merged in by key, so the New List field, the selection and the
// scroll position survive every state.
class SidebarModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    const QList<SidebarRow>& rows() const { return m_rows; }
    void setRows(const QList<SidebarRow>& rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<SidebarRow> m_rows;
};

// Draws a sidebar row: symbol, label and badge; the header as a caption; the New List row's plus.
class SidebarDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int rowHeight = 28;

    explicit SidebarDelegate(const SidebarModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const SidebarModel& m_model;
};

// The list of the sidebar. Dragging a list row within the list section reorders the lists; the drag
// is followed with the mouse inside the view, without a drag-and-drop session. A right-click only
// asks for the row's menu: it neither chooses the row nor moves the keyboard's place.
class SidebarListView final : public QListView {
    Q_OBJECT

public:
    explicit SidebarListView(SidebarModel& model, QWidget* parent = nullptr);

    // Where a drop at the view position would put the rows: the index of the row it goes before.
    qsizetype insertionRow(const QPoint& position) const;

Q_SIGNALS:
    void listDropped(qsizetype sourceRow, qsizetype insertBefore);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarModel& m_model;
    qsizetype m_pressedRow = -1;
    QPoint m_pressPosition;
    bool m_dragging = false;
    qsizetype m_dropRow = -1;
};

// The first column of the main window: the search box, the Inbox, Lists and Done, the lists with
// their counts, and the New List field. It selects pages only by writing Nav.place and changes
// lists only through the Store's list commands.
class Sidebar final : public QWidget {
    Q_OBJECT

public:
    Sidebar(Store& store, Nav& nav, QWidget* parent = nullptr);

    SearchField* searchField() const { return m_search; }
    SidebarListView* listView() const { return m_list; }
    const SidebarModel& model() const { return m_model; }
    QLineEdit* newListField() const { return m_newListField; }
    // The open rename or delete dialog, if any.
    QDialog* renameDialog() const { return m_renameDialog; }
    QMessageBox* deleteDialog() const { return m_deleteDialog; }

    void submitNewList();
    void beginRename(const TaskList& list);
    void commitRename();
    void moveAllToInbox(const TaskList& list);
    void beginDelete(const TaskList& list);
    void confirmDelete();
    void reorderLists(const ListMove& move);

private:
    void showState();
    void showPlace();
    void userSelected();
    void showListMenu(const QPoint& position);
    void focusNewList();
    void focusNeighbour(const QString& key);

    Store& m_store;
    Nav& m_nav;
    SidebarModel m_model;
    SearchField* m_search;
    SidebarListView* m_list;
    QLineEdit* m_newListField = nullptr;
    qint64 m_newListFocus;  // the counter value last acted on
    // True while the program moves the highlight, so that only the user's choices reach Nav.
    bool m_showing = false;

    std::optional<TaskList> m_renaming;
    QPointer<QDialog> m_renameDialog;
    QLineEdit* m_newName = nullptr;
    std::optional<TaskList> m_deleting;
    QPointer<QMessageBox> m_deleteDialog;
};

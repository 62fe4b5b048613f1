/*
 * Turns the server state into sidebar rows, shows them in a list view, and turns clicks, drags,
 * typed names and menu choices into calls on Nav and Store. The signals of those two come back
 * through showState, showPlace and focusNewList, which update the rows, the highlight and the New
 * List field. While the program itself moves the highlight, m_showing keeps that change from going
 * back to Nav. Positions matter throughout: the lists begin at firstListRow and the New List row
 * is last. Store commands run as coroutines that may outlast the widget, so they reach it again
 * only through a checked QPointer.
 */
#include "app/Sidebar.h"

#include "api/TextRules.h"
#include "app/SearchField.h"
#include "screens/ListCommands.h"
#include "store/Store.h"
#include "ui/Dialogs.h"
#include "ui/MenuStyle.h"
#include "ui/Style.h"

#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The four rows above the lists: Inbox, Lists, Done and the "Lists" header.
constexpr qsizetype firstListRow = 4;

constexpr int sidePadding = 10;
constexpr int symbolSize = 16;
constexpr int symbolSpacing = 8;
constexpr int badgePadding = 10;
constexpr int headerSize = 11;

// Row numbers shift when rows come and go, so callers hold a key across such a change and ask here
// for its present row. The result is -1 once the key is gone.
qsizetype rowOfKey(const QList<SidebarRow>& rows, const QString& key)
{
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row].key() == key)
            return row;
    }
    return -1;
}

} // namespace

QString SidebarRow::key() const
{
    switch (kind) {
    case Kind::header:
        return QStringLiteral("header");
    case Kind::newList:
        return QStringLiteral("newList");
    case Kind::place:
        break;
    }
    // A page row is identified by its place and not by its label. A renamed list therefore keeps
    // its key, and setRows updates its row instead of replacing it.
    return placeKey(place);
}

QList<SidebarRow> sidebarRows(const std::optional<State>& state)
{
    const QList<TaskList> lists = state ? state->lists : QList<TaskList>();
    // The Lists row shows the sum over all lists: two lists with open at 3 and 4 give it a badge
    // of 7.
    qint64 open = 0;
    for (const TaskList& list : lists)
        open += list.open;

    // The order is relied on elsewhere. The rows added before the loop must number firstListRow,
    // or listDrop computes wrong offsets, and New List must stay last, because the Sidebar finds
    // its field's row as rowCount() - 1.
    QList<SidebarRow> rows;
    rows.append({SidebarRow::Kind::place, Sidebar::tr("Inbox"), Symbol::tray, state ? state->counts.inbox : 0,
                 Nav::Place::inbox()});
    rows.append({SidebarRow::Kind::place, Sidebar::tr("Lists"), Symbol::listBullet, open, Nav::Place::lists()});
    rows.append({SidebarRow::Kind::place, Sidebar::tr("Done"), Symbol::checkmarkCircle, 0, Nav::Place::done()});
    rows.append({SidebarRow::Kind::header, Sidebar::tr("Lists"), Symbol::listBullet, 0, std::nullopt});
    for (const TaskList& list : lists)
        rows.append({SidebarRow::Kind::place, list.name, Symbol::listBullet, list.open, Nav::Place::list(list.id)});
    rows.append({SidebarRow::Kind::newList, Sidebar::tr("New List"), Symbol::plus, 0, std::nullopt});
    return rows;
}

qsizetype sidebarRowOf(const QList<SidebarRow>& rows, const std::optional<Nav::Place>& place)
{
    // This has to come before the search: the header and the New List row have no place either, so
    // an empty place would compare equal to the header's and highlight it.
    if (!place)
        return -1;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row].place == place)
            return row;
    }
    return -1;
}

// With rows Inbox, Lists, Done, header, A, B, New List, removing A (row 4) gives B. Removing B
// (row 5) finds only New List below, which is not choosable, and so goes back up to A. If A were
// the only list, the way up would skip the header and end at Done.
std::optional<QString> neighbourRowKey(const QList<SidebarRow>& rows, qsizetype first, qsizetype last)
{
    const auto choosable = [&rows](qsizetype row) { return rows[row].kind == SidebarRow::Kind::place; };
    for (qsizetype row = std::max<qsizetype>(last + 1, 0); row < rows.size(); ++row) {
        if (choosable(row))
            return rows[row].key();
    }
    // The clamp keeps the first index read inside the list even when first lies past its end.
    for (qsizetype row = std::min(first, rows.size()) - 1; row >= 0; --row) {
        if (choosable(row))
            return rows[row].key();
    }
    return std::nullopt;
}

QString badgeText(qint64 count)
{
    return count == 0 ? QString() : QString::number(count);
}

std::optional<qint64> createdListId(const std::optional<State>& state, const QString& typed)
{
    if (!state)
        return std::nullopt;
    // Only the typed name is trimmed, so typing " Groceries " finds a list called "groceries". If
    // several lists match, the first in the state's order wins.
    const QString name = trimBlanks(typed);
    for (const TaskList& list : state->lists) {
        if (list.name.compare(name, Qt::CaseInsensitive) == 0)
            return list.id;
    }
    return std::nullopt;
}

std::optional<ListMove> listDrop(const QList<SidebarRow>& rows, qsizetype sourceRow, qsizetype insertBefore)
{
    const auto isListRow = [&](qsizetype row) {
        // Being past the fixed rows is not enough: the New List row is there too, but it has no
        // place and so fails the last two tests.
        return row >= firstListRow && row < rows.size() && rows[row].place && rows[row].place->listId();
    };
    if (!isListRow(sourceRow))
        return std::nullopt;
    // The list rows are contiguous, so counting up from firstListRow until a row is no list gives
    // their number.
    qsizetype lists = 0;
    while (isListRow(firstListRow + lists))
        ++lists;
    // The upper bound is inclusive: firstListRow plus the count is the New List row, and dropping
    // before that means after the last list.
    if (insertBefore < firstListRow || insertBefore > firstListRow + lists)
        return std::nullopt;
    // Both offsets count the lists as they stand before the move. With three lists in rows 4 to 6,
    // dragging the first to the end is source 4 and insertBefore 7, giving from {0} and to 3. A
    // drop beside the row's own position still yields a move.
    return ListMove{{sourceRow - firstListRow}, insertBefore - firstListRow};
}

// ---- SidebarModel ----

void SidebarModel::setRows(const QList<SidebarRow>& rows)
{
    // Rows are merged rather than reset, because a reset would invalidate the persistent indexes
    // that hold the selection and the New List field. For example, A B C becoming C A D first
    // loses B, then C moves to the front, A already fits, and D is inserted. Keys must be unique
    // within rows for this to end with exactly those rows.
    QSet<QString> keys;
    for (const SidebarRow& row : rows)
        keys.insert(row.key());

    // Going from the bottom keeps the indexes still to be visited valid. It also means that every
    // row below the one being removed is known to stay, so the view's search for a neighbour
    // further down finds a lasting one.
    for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
        if (keys.contains(m_rows[row].key()))
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_rows.removeAt(row);
        endRemoveRows();
    }

    for (qsizetype row = 0; row < rows.size(); ++row) {
        const QString key = rows[row].key();
        if (row < m_rows.size() && m_rows[row].key() == key) {
            // An unchanged row sends no signal, so a new state repaints only the rows whose
            // content differs, such as a list with a new count.
            if (m_rows[row] != rows[row]) {
                m_rows[row] = rows[row];
                Q_EMIT dataChanged(index(int(row)), index(int(row)));
            }
            continue;
        }
        qsizetype found = -1;
        // Rows above this one are already in their final places, so a match can only be further
        // down.
        for (qsizetype later = row + 1; later < m_rows.size(); ++later) {
            if (m_rows[later].key() == key) {
                found = later;
                break;
            }
        }
        if (found >= 0) {
            // Qt wants the destination in the numbering before the move. As the row always moves
            // up here, that is simply its new index, with no correction for the gap it leaves.
            beginMoveRows({}, int(found), int(found), {}, int(row));
            m_rows.move(found, row);
            endMoveRows();
            if (m_rows[row] != rows[row]) {
                m_rows[row] = rows[row];
                Q_EMIT dataChanged(index(int(row)), index(int(row)));
            }
        } else {
            beginInsertRows({}, int(row), int(row));
            m_rows.insert(row, rows[row]);
            endInsertRows();
        }
    }
}

int SidebarModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SidebarRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.label;
    case Qt::ToolTipRole:
        // A list's name is the server's text: the tooltip would take markup in it for rich text.
        return row.kind == SidebarRow::Kind::place ? QVariant(Qt::convertFromPlainText(row.label, Qt::WhiteSpaceNoWrap))
                                                   : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    // The header and New List are enabled but not selectable. The view tests for that missing flag
    // in selectionCommand and mousePressEvent to leave the current page alone.
    if (m_rows[index.row()].kind == SidebarRow::Kind::place)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}

// ---- SidebarDelegate ----

SidebarDelegate::SidebarDelegate(const SidebarModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), rowHeight};
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.row() >= m_model.rows().size())
        return;
    const SidebarRow& row = m_model.rows()[index.row()];
    const bool dark = Style::isDark(option.palette);
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    if (row.kind == SidebarRow::Kind::header) {
        QFont font = Style::systemFont(headerSize, QFont::Bold);
        painter->setFont(font);
        painter->setPen(SystemColor::secondaryLabel(dark));
        painter->drawText(rect.adjusted(sidePadding, 0, -sidePadding, -4), Qt::AlignLeft | Qt::AlignBottom, row.label);
        painter->restore();
        return;
    }

    if (option.state & QStyle::State_Selected) {
        QColor fill = SystemColor::accent(dark);
        // The highlight is fainter while the window is inactive.
        fill.setAlphaF(option.state & QStyle::State_Active ? 0.22f : 0.12f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(rect).adjusted(4, 1, -4, -1), 6, 6);
    }

    const QRectF symbolBox(rect.x() + sidePadding, rect.y() + (rect.height() - symbolSize) / 2.0, symbolSize, symbolSize);
    paintSymbol(*painter, row.symbol, symbolBox, SystemColor::accent(dark));
    if (row.kind == SidebarRow::Kind::newList) {
        painter->restore();
        return;  // the field draws its own text and placeholder
    }

    const QString badge = badgeText(row.badge);
    const QFont font = Style::bodyFont();
    const QFontMetrics metrics(font);
    // The badge's width includes the gap to the label. A number 20 pixels wide makes this 30, so
    // the label must end 40 pixels from the right edge; without a badge it ends at 10.
    const int badgeWidth = badge.isEmpty() ? 0 : metrics.horizontalAdvance(badge) + badgePadding;
    painter->setFont(font);
    if (!badge.isEmpty()) {
        painter->setPen(SystemColor::secondaryLabel(dark));
        painter->drawText(rect.adjusted(0, 0, -badgePadding, 0), Qt::AlignRight | Qt::AlignVCenter, badge);
    }
    const int textLeft = sidePadding + symbolSize + symbolSpacing;
    const QRect textRect = rect.adjusted(textLeft, 0, -badgePadding - badgeWidth, 0);
    painter->setPen(SystemColor::label(dark));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(row.label, Qt::ElideRight, textRect.width()));
    painter->restore();
}

void SidebarDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // This gives 32, two pixels left of where paint starts the labels of the other rows (10 + 16 +
    // 8 = 34), and leaves the plus symbol uncovered.
    const int left = sidePadding + symbolSize + symbolSpacing - 2;
    editor->setGeometry(option.rect.adjusted(left, 2, -sidePadding, -2));
}

// ---- SidebarListView ----

SidebarListView::SidebarListView(SidebarModel& model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("sidebarList"));
    setModel(&model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    setMouseTracking(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

qsizetype SidebarListView::insertionRow(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    // Above the view the answer is row 0, and in the empty space below the rows it is one past the
    // last row. Neither is a place for a list, so listDrop turns both down.
    if (!index.isValid())
        return position.y() < 0 ? 0 : m_model.rowCount();
    const QRect rect = visualRect(index);
    // The upper half of a row means before it, the lower half after it.
    return position.y() < rect.center().y() ? index.row() : index.row() + 1;
}

QItemSelectionModel::SelectionFlags SidebarListView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // The header and the New List row can never be chosen, so reaching them by keys or clicks
    // leaves the chosen page as it is.
    if (index.isValid() && !(m_model.flags(index) & Qt::ItemIsSelectable))
        return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

void SidebarListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Qt would move the keyboard's place to the next row that can be entered, and on the New List
    // row that hands the focus to its field, where the next keys would name a new list.
    const QModelIndex current = currentIndex();
    // The model calls beginRemoveRows before it takes the row out, so the rows seen here still
    // include the one that is going, and start and end are valid in them.
    if (!parent.isValid() && current.isValid() && current.row() >= start && current.row() <= end) {
        const std::optional<QString> key = neighbourRowKey(m_model.rows(), start, end);
        if (key)
            selectionModel()->setCurrentIndex(m_model.index(int(rowOfKey(m_model.rows(), *key))), QItemSelectionModel::NoUpdate);
        else
            selectionModel()->clearCurrentIndex();
    }
    // Called last: the current index now lies outside the removed rows or is cleared, so Qt has no
    // reason to choose another one itself.
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void SidebarListView::mousePressEvent(QMouseEvent* event)
{
    // The menu comes with the context-menu event; the press itself changes nothing, so the page
    // and its search and selection stay as they are.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    m_dragging = false;
    m_dropRow = -1;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Set for any row under a left press, even the header; mouseMoveEvent decides whether that row
    // can be dragged.
    m_pressedRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    m_pressPosition = event->position().toPoint();
    // Rows that cannot be chosen leave the highlight alone.
    if (index.isValid() && !(m_model.flags(index) & Qt::ItemIsSelectable))
        return;
    QListView::mousePressEvent(event);
}

void SidebarListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (m_pressedRow >= 0 && (event->buttons() & Qt::LeftButton)) {
        // firstListRow is always an acceptable target, so this call fails only when the pressed
        // row is not a list.
        const bool isList = listDrop(m_model.rows(), m_pressedRow, firstListRow).has_value();
        if (!m_dragging && isList && (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance())
            m_dragging = true;
        if (m_dragging) {
            const qsizetype row = insertionRow(position);
            // An unusable target is kept as -1, which hides the line in paintEvent and makes a
            // release there do nothing.
            m_dropRow = listDrop(m_model.rows(), m_pressedRow, row) ? row : -1;
            viewport()->update();
            return;
        }
    }
    QListView::mouseMoveEvent(event);
}

void SidebarListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // The drag state is copied and cleared before the signal, so whatever the listeners do
        // finds the view idle again.
        const qsizetype source = m_pressedRow;
        const qsizetype drop = m_dropRow;
        m_dragging = false;
        m_pressedRow = -1;
        m_dropRow = -1;
        viewport()->update();
        if (drop >= 0)
            Q_EMIT listDropped(source, drop);
        return;
    }
    m_pressedRow = -1;
    QListView::mouseReleaseEvent(event);
}

void SidebarListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (!m_dragging || m_dropRow < 0)
        return;
    // The line where the dragged list would go.
    const int rows = m_model.rowCount();
    int y = 0;
    if (m_dropRow < rows)
        y = visualRect(m_model.index(int(m_dropRow))).top();
    else if (rows > 0)
        y = visualRect(m_model.index(rows - 1)).bottom() + 1;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SystemColor::accent(Style::isDark(palette())), 2));
    painter.drawLine(QPointF(sidePadding, y), QPointF(viewport()->width() - sidePadding, y));
}

// ---- Sidebar ----

Sidebar::Sidebar(Store& store, Nav& nav, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_nav(nav)
    , m_search(new SearchField(nav, this))
    , m_list(new SidebarListView(m_model, this))
    , m_newListFocus(nav.newList())
{
    // The order below matters. The model needs its rows before the field can be attached to the
    // last one, and the final showPlace brings in the place Nav already has.
    setObjectName(QStringLiteral("sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 4);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);
    layout->addWidget(m_list, 1);

    m_list->setItemDelegate(new SidebarDelegate(m_model, m_list));
    m_model.setRows(sidebarRows(store.state()));

    m_newListField = new QLineEdit;
    m_newListField->setObjectName(QStringLiteral("newListField"));
    m_newListField->setPlaceholderText(tr("New List"));
    m_newListField->setFrame(false);
    m_newListField->setFont(Style::bodyFont());
    QPalette fieldPalette = m_newListField->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_newListField->setPalette(fieldPalette);
    // The view takes ownership of the field and ties it to this row's index. It stays there across
    // states because setRows never removes or recreates the New List row.
    m_list->setIndexWidget(m_model.index(m_model.rowCount() - 1), m_newListField);
    connect(m_newListField, &QLineEdit::returnPressed, this, &Sidebar::submitNewList);

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Sidebar::userSelected);
    connect(m_list, &SidebarListView::listDropped, this, [this](qsizetype source, qsizetype insertBefore) {
        if (const std::optional<ListMove> move = listDrop(m_model.rows(), source, insertBefore))
            reorderLists(*move);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &Sidebar::showListMenu);
    connect(&store, &Store::stateChanged, this, &Sidebar::showState);
    connect(&nav, &Nav::placeChanged, this, &Sidebar::showPlace);
    connect(&nav, &Nav::newListChanged, this, &Sidebar::focusNewList);
    showPlace();
}

void Sidebar::showState()
{
    // Removing or moving rows can change the selection; without the flag, userSelected would take
    // that for a choice and write it to Nav. showPlace then sets the highlight anew, since the
    // shown list may be gone or back.
    m_showing = true;
    m_model.setRows(sidebarRows(m_store.state()));
    m_showing = false;
    showPlace();
}

void Sidebar::showPlace()
{
    m_showing = true;
    const qsizetype row = sidebarRowOf(m_model.rows(), m_nav.place());
    QItemSelectionModel* selection = m_list->selectionModel();
    if (row >= 0)
        selection->setCurrentIndex(m_model.index(int(row)), QItemSelectionModel::ClearAndSelect);
    else
        selection->clear();
    m_showing = false;
}

void Sidebar::userSelected()
{
    if (m_showing)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    // An emptied selection, for example by a Ctrl-click on the chosen row, means that no page is
    // chosen.
    if (selected.isEmpty()) {
        m_nav.setPlace(std::nullopt);
        return;
    }
    const SidebarRow& row = m_model.rows()[selected.first().row()];
    if (row.place)
        m_nav.setPlace(row.place);
}

void Sidebar::focusNewList()
{
    // Nav's counter is compared with the last value acted on, so a repeated signal does not take
    // the focus again. The constructor starts from the current value, so earlier requests are not
    // replayed.
    if (m_newListFocus == m_nav.newList())
        return;
    m_newListFocus = m_nav.newList();
    m_list->scrollTo(m_model.index(m_model.rowCount() - 1));
    m_newListField->setFocus(Qt::ShortcutFocusReason);
}

void Sidebar::submitNewList()
{
    const QString name = m_newListField->text();
    // The lambda captures nothing and gets everything as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension. The store is held by reference and has to outlive the call. The other commands
    // below follow the same pattern.
    [](QPointer<Sidebar> self, Store& store, QString name) -> QCoro::Task<> {
        const bool made = co_await store.createList(name);
        // On failure the typed text stays in the field.
        if (!self || !made)
            co_return;
        const std::optional<qint64> id = createdListId(store.state(), name);
        if (!id)
            co_return;
        self->m_newListField->clear();
        self->m_newListField->clearFocus();
        self->m_nav.setPlace(Nav::Place::list(*id));
    }(this, m_store, name);
}

void Sidebar::showListMenu(const QPoint& position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid())
        return;
    const SidebarRow& row = m_model.rows()[index.row()];
    const std::optional<TaskList> list = row.place ? m_store.listByID(row.place->listId()) : std::nullopt;
    if (!list)
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Rename…"), this, [this, list = *list] { beginRename(list); });
    menu->addAction(tr("Move All to Inbox"), this, [this, list = *list] { moveAllToInbox(list); });
    menu->addSeparator();
    MenuStyle::markDestructive(menu->addAction(tr("Delete…"), this, [this, list = *list] { beginDelete(list); }));
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

void Sidebar::beginRename(const TaskList& list)
{
    // Rejecting the old dialog runs its finished handler, which clears m_renaming. That has to
    // happen before the new list is stored, or the new value would be lost.
    if (m_renameDialog)
        m_renameDialog->reject();
    m_renaming = list;
    // The dialog every rename of a list shows, here as on the pages; "Rename" hands over the
    // text as it is at the press.
    const qint64 id = list.id;
    QDialog* dialog = openRenameListDialog(this, list.name, [this, id](const QString& name) { renameList(m_store, id, name); });
    m_newName = dialog->findChild<QLineEdit*>(QStringLiteral("renameListName"));
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // A dialog that has since been replaced must not clear the state of its successor.
        if (m_renameDialog == dialog) {
            m_renaming.reset();
            m_newName = nullptr;
        }
    });
    m_renameDialog = dialog;
}

void Sidebar::commitRename()
{
    if (!m_renaming || !m_newName)
        return;
    // Taken at the press: a later rename cannot change what this one sends.
    const qint64 id = m_renaming->id;
    const QString name = m_newName->text();
    // Cleared before sending, so a second call without a new beginRename does nothing.
    m_renaming.reset();
    renameList(m_store, id, name);
}

void Sidebar::moveAllToInbox(const TaskList& list)
{
    [](Store& store, qint64 id) -> QCoro::Task<> { co_await store.moveListToInbox(id); }(m_store, list.id);
}

void Sidebar::beginDelete(const TaskList& list)
{
    // As in beginRename, the old box goes first because its finished handler clears m_deleting.
    if (m_deleteDialog)
        m_deleteDialog->reject();
    m_deleting = list;
    QMessageBox* box = openConfirmation(this, deleteListTitle(list), tr("To keep its tasks, move them to the Inbox first."),
                                        tr("Delete"), [this] { confirmDelete(); });
    box->setObjectName(QStringLiteral("deleteListDialog"));
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (m_deleteDialog == box)
            m_deleting.reset();
    });
    m_deleteDialog = box;
}

void Sidebar::confirmDelete()
{
    if (!m_deleting)
        return;
    const qint64 id = m_deleting->id;
    m_deleting.reset();
    // The neighbour is worked out now, while the list still has a row; after the delete there is
    // no position left to start from. It is kept as a key because rows may shift during the wait.
    const qsizetype row = rowOfKey(m_model.rows(), placeKey(Nav::Place::list(id)));
    const std::optional<QString> neighbour = row >= 0 ? neighbourRowKey(m_model.rows(), row, row) : std::nullopt;
    [](QPointer<Sidebar> self, Store& store, qint64 id, std::optional<QString> neighbour) -> QCoro::Task<> {
        co_await store.deleteList(id);
        if (self && neighbour && !store.listByID(id))
            self->focusNeighbour(*neighbour);
    }(this, m_store, id, neighbour);
}

void Sidebar::focusNeighbour(const QString& key)
{
    // A delete waits for the server; by then the keyboard may have gone elsewhere, and stays there.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == window() && !isAncestorOf(focus))
        return;
    const qsizetype row = rowOfKey(m_model.rows(), key);
    if (row < 0)
        return;
    // NoUpdate moves only the keyboard's place. The neighbour is not selected, so the page does
    // not change.
    m_list->selectionModel()->setCurrentIndex(m_model.index(int(row)), QItemSelectionModel::NoUpdate);
    m_list->setFocus(Qt::OtherFocusReason);
}

void Sidebar::reorderLists(const ListMove& move)
{
    [](Store& store, ListMove move) -> QCoro::Task<> { co_await store.moveLists(move.from, move.to); }(m_store, move);
}

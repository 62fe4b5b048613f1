#include "ui/TaskListView.h"

#include "api/TextRules.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "platform/WindowSystem.h"
#include "ui/FocusedValues.h"
#include "ui/Nav.h"
#include "ui/Style.h"
#include "ui/Symbols.h"
#include "ui/TaskActions.h"
#include "ui/TaskCards.h"
#include "ui/TaskRowText.h"
#include "ui/TextInput.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

namespace {

const QString dragFormat = QStringLiteral("application/x-tessaline-task-rows");
constexpr int scrollEdgeFade = 16;

bool hasLineBreak(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isLineBreak);
}

bool isTaskKey(const QString& text)
{
    return text == QLatin1String("x") || text == QLatin1String(" ") || text == QLatin1String("e");
}

// Editors sit on the card, whose colour shows through.
void makeClear(QLineEdit& field)
{
    field.setFrame(false);
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(palette);
    field.setFont(Style::rowTitleFont());
}

// The title field of a task row while Nav.renaming names its task: plain text in the row's title
// font, wrapping as the title does, so the row grows with the draft up to three lines. Return, a
// typed or pasted line break and the loss of focus commit; Escape cancels. Every way out but a
// cancel saves the draft by the title rules (renamedTitle).
class RenameField final : public QPlainTextEdit {
public:
    RenameField(Store& store, Nav& nav, const TaskItem& task, std::function<void(const QString&)> draftChanged,
                QWidget* parent)
        : QPlainTextEdit(parent)
        , m_store(store)
        , m_nav(nav)
        , m_task(task)
        , m_firstDraft(renameDraft(task.title))
        , m_draftChanged(std::move(draftChanged))
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        setFont(Style::rowTitleFont());
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
        document()->setDocumentMargin(0);
        setPlaceholderText(QCoreApplication::translate("TaskRow", "Title"));
        setAccessibleName(QStringLiteral("renameTitle"));
        setPlainText(m_firstDraft);
        // A commit changes the Store and the rows; a line break that leads to one comes in the
        // middle of the field's own editing.
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = draft();
            if (hasLineBreak(text))
                QMetaObject::invokeMethod(this, &RenameField::commit, Qt::QueuedConnection);
            else if (m_draftChanged)
                m_draftChanged(text);
        });
    }

    ~RenameField() override { save(); }

    const QUuid& taskId() const { return m_task.id; }

    // The text as typed: toPlainText would turn no-break spaces into spaces.
    QString draft() const { return document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'); }

    // Only while this task is still the one being renamed, so a late loss of focus never ends
    // another row's renaming.
    void commit()
    {
        if (m_nav.renaming() != m_task.id)
            return;
        m_nav.setRenaming(std::nullopt);
        save();
    }

    void save()
    {
        // Saving changes the Store, whose signals may come back here before this save is done.
        if (m_saving || m_cancelled)
            return;
        const QScopedValueRollback saving(m_saving, true);
        const std::optional<TaskItem> current = m_store.taskByID(m_task.id);
        if (const std::optional<QString> title = renamedTitle(draft(), m_firstDraft, current)) {
            m_store.update(*current, {{QStringLiteral("title"), *title}},
                           [title = *title](TaskItem& task) { task.title = title; });
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            // Nothing goes out, whatever the title has become on the server meanwhile.
            m_cancelled = true;
            m_nav.setRenaming(std::nullopt);
            event->accept();
            return;
        }
        // The list behind would take Return as its primary action and rename again.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            commit();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QPlainTextEdit::focusOutEvent(event);
        // A menu opened over the field keeps the renaming going. The list may take the focus in
        // the middle of its own update, so the commit waits for the next turn.
        if (event->reason() != Qt::PopupFocusReason)
            QMetaObject::invokeMethod(this, &RenameField::commit, Qt::QueuedConnection);
    }

private:
    Store& m_store;
    Nav& m_nav;
    TaskItem m_task;
    QString m_firstDraft;
    std::function<void(const QString&)> m_draftChanged;
    bool m_saving = false;
    bool m_cancelled = false;
};

// The text field of an add-field row. Return or a line break submits: the text goes to the Store
// as typed, one task per line, and the caret stays for the next task; an empty submit gives the
// focus up.
class AddFieldEditor final : public QLineEdit {
public:
    AddFieldEditor(Store& store, const ListRow& row, QWidget* parent)
        : QLineEdit(parent)
        , m_store(store)
    {
        makeClear(*this);
        setAccessibleName(QStringLiteral("add"));
        take(row);
        connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (hasLineBreak(text))
                submit();
        });
    }

    void take(const ListRow& row)
    {
        m_key = row.viewKey;
        setPlaceholderText(row.text);
    }

    void submit()
    {
        const QString kept = text();
        clear();
        if (kept.trimmed().isEmpty()) {
            // The field gives the focus up to the list it lives in, never to nothing.
            if (QWidget* list = parentWidget() ? parentWidget()->parentWidget() : nullptr)
                list->setFocus(Qt::OtherFocusReason);
            else
                clearFocus();
            return;
        }
        m_store.addTasks(kept, m_key);
        setFocus();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            submit();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    Store& m_store;
    QString m_key;
};

// The field of the New List row: Return hands its text to the page, which clears it once the list
// is made.
class NewListField final : public QLineEdit {
public:
    NewListField(const ListRow& row, std::function<void(const QString&)> submit, QWidget* parent)
        : QLineEdit(parent)
        , m_submit(std::move(submit))
    {
        makeClear(*this);
        setAccessibleName(QStringLiteral("newList"));
        take(row);
    }

    void take(const ListRow& row) { setPlaceholderText(row.text); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_submit(text());
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void(const QString&)> m_submit;
};

} // namespace

QSet<QUuid> loadedTaskIDs(const Store::Views& views)
{
    QSet<QUuid> ids;
    for (const QList<TaskItem>& tasks : views) {
        for (const TaskItem& task : tasks)
            ids.insert(task.id);
    }
    return ids;
}

void pruneSelection(const Store& store, Nav& nav)
{
    if (nav.selection().isEmpty())
        return;
    const QSet<QUuid> loaded = loadedTaskIDs(store.views());
    const QSet<QUuid>& selection = nav.selection();
    const bool allLoaded = std::all_of(selection.begin(), selection.end(),
                                       [&](const QUuid& id) { return loaded.contains(id); });
    if (!allLoaded)
        nav.setSelection(QSet<QUuid>(selection).intersect(loaded));
}

TaskKey taskKeyAction(const QString& text, const QList<TaskItem>& selected, bool textFocus)
{
    if (!isTaskKey(text))
        return TaskKey::ignored;
    if (selected.isEmpty() || textFocus)
        return TaskKey::ignored;
    if (text == QLatin1String("e"))
        return TaskKey::showInspector;
    const bool anyOpen = std::any_of(selected.begin(), selected.end(), [](const TaskItem& t) { return !t.done; });
    return anyOpen ? TaskKey::complete : TaskKey::reopen;
}

std::optional<TaskDrop> mapDrop(const QList<ListRow>& rows, const QList<int>& dragged, int before)
{
    if (dragged.isEmpty() || before < 0 || before > rows.size())
        return std::nullopt;
    for (int position : dragged) {
        if (position < 0 || position >= rows.size() || !rows[position].reorderable())
            return std::nullopt;
    }
    const QString key = rows[dragged.first()].viewKey;
    if (std::any_of(dragged.begin(), dragged.end(), [&](int position) { return rows[position].viewKey != key; }))
        return std::nullopt;
    const auto inGroup = [&](int position) { return rows[position].reorderable() && rows[position].viewKey == key; };

    // The group is the run of the view's rows around the dragged ones; a drop may land on any of
    // them or just after the last.
    int first = dragged.first();
    while (first > 0 && inGroup(first - 1))
        --first;
    int last = dragged.first();
    while (last + 1 < rows.size() && inGroup(last + 1))
        ++last;
    if (std::any_of(dragged.begin(), dragged.end(), [&](int position) { return position < first || position > last; }))
        return std::nullopt;
    if (before < first || before > last + 1)
        return std::nullopt;

    TaskDrop drop;
    drop.key = key;
    for (int position : dragged)
        drop.from.insert(rows[position].offset);
    drop.to = before == last + 1 ? rows[last].offset + 1 : rows[before].offset;

    // A block dropped onto itself or just after itself keeps the order: no change to send.
    const qsizetype low = *std::min_element(drop.from.begin(), drop.from.end());
    const qsizetype high = *std::max_element(drop.from.begin(), drop.from.end());
    const bool block = high - low + 1 == drop.from.size();
    if (block && drop.to >= low && drop.to <= high + 1)
        return std::nullopt;
    return drop;
}

TaskListView::TaskListView(Store& store, Nav& nav, QWidget* parent)
    : QListView(parent)
    , m_store(store)
    , m_nav(nav)
    , m_model(new TaskRowModel(this))
    , m_cards(new TaskCards(this))
{
    // Setting the model announces an empty selection, which must not clear Nav's.
    m_quiet = true;
    setModel(m_model);
    m_quiet = false;
    setItemDelegate(m_cards);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setSpacing(0);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);
    // The page colour is painted at paint time, from the palette of that moment.
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);

    connect(&m_nav, &Nav::selectionChanged, this, [this] {
        applySelection();
        publish();
    });
    connect(&m_nav, &Nav::renamingChanged, this, &TaskListView::syncRenameEditor);
    connect(&m_store, &Store::viewsChanged, this, [this] {
        pruneSelection(m_store, m_nav);
        publish();
    });
}

TaskListView::~TaskListView()
{
    // Children go after this body: a field that saves on its way out must not reach this view
    // through a Store or Nav signal.
    disconnect(&m_store, nullptr, this, nullptr);
    disconnect(&m_nav, nullptr, this, nullptr);
}

void TaskListView::setRows(QList<ListRow> rows)
{
    m_quiet = true;
    const bool moved = m_model->setRows(std::move(rows));
    m_quiet = false;
    // Rows that kept their places keep their selection and their fields; only what the fields
    // show may have changed.
    if (moved) {
        applySelection();
        findFieldRows();
    }
    syncAddFields();
    syncRenameEditor();
    if (m_dropBefore > m_model->rowCount())
        setDropPosition(-1);
}

QList<TaskItem> TaskListView::selectedItems() const
{
    QList<TaskItem> tasks;
    for (const QUuid& id : m_nav.selection()) {
        if (std::optional<TaskItem> task = m_store.taskByID(id))
            tasks.append(std::move(*task));
    }
    return tasks;
}

void TaskListView::showInspector()
{
    if (UserDefaults::standard().boolValue(UserDefaults::inspector, false))
        return;
    WindowSystem::widenMainWindow([] { UserDefaults::standard().setValue(UserDefaults::inspector, true); });
}

void TaskListView::openTask(const TaskItem& task)
{
    // An add field that has the focus gives it up, so that typing does not go on there.
    if (isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != m_renameField)
        setFocus(Qt::OtherFocusReason);
    m_nav.setSelection({task.id});
    showInspector();
}

QMenu* TaskListView::contextMenuFor(const QSet<QUuid>& ids, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (ids.size() == 1) {
        const QUuid id = *ids.begin();
        QAction* details = menu->addAction(menuIcon(Symbol::infoCircle), tr("Show Details"));
        connect(details, &QAction::triggered, this, [this, id] {
            if (const std::optional<TaskItem> task = m_store.taskByID(id))
                openTask(*task);
        });
    }
    QList<TaskItem> tasks;
    for (const QUuid& id : ids) {
        if (std::optional<TaskItem> task = m_store.taskByID(id))
            tasks.append(std::move(*task));
    }
    if (m_taskMenu)
        m_taskMenu(*menu, tasks);
    return menu;
}

QMenu* TaskListView::rowMenuFor(const ListRow& row, QWidget* parent)
{
    if (!m_rowMenu)
        return nullptr;
    auto* menu = new QMenu(parent);
    m_rowMenu(*menu, row);
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

QLineEdit* TaskListView::fieldOf(const QString& rowId) const
{
    const QModelIndex index = m_model->indexOfRow(rowId);
    const ListRow* row = m_model->rowAt(index);
    if (!row || (row->kind != ListRow::Kind::addField && row->kind != ListRow::Kind::newList))
        return nullptr;
    return qobject_cast<QLineEdit*>(indexWidget(index));
}

void TaskListView::focusAddField()
{
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->row(i).kind != ListRow::Kind::addField)
            continue;
        const QModelIndex index = m_model->index(i);
        if (QWidget* field = indexWidget(index)) {
            scrollTo(index);
            field->setFocus(Qt::ShortcutFocusReason);
        }
        return;
    }
}

void TaskListView::setMessage(std::optional<QString> message)
{
    if (m_message == message)
        return;
    m_message = std::move(message);
    viewport()->update();
}

void TaskListView::primaryAction(const QSet<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    const QUuid id = *ids.begin();
    m_nav.setSelection({id});
    m_nav.setRenaming(id);
}

void TaskListView::deleteSelected()
{
    for (const TaskItem& task : selectedItems())
        m_store.deleteTask(task);
}

void TaskListView::keyPressEvent(QKeyEvent* event)
{
    // Ahead of the list's own handling, which would take these keys for type-ahead and editing.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool typing = isTextInput(QApplication::focusWidget());
    // The single keys act alone or with Shift; held with Alt or Meta they are the menus' and the
    // desktop's (Ctrl already turns them into other characters).
    const QString text = (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier ? event->text() : QString();
    // A key held down acts once: its repeats would check the tasks off and on again.
    if (event->isAutoRepeat() && isTaskKey(text) && !typing) {
        event->accept();
        return;
    }
    switch (taskKeyAction(text, selectedItems(), typing)) {
    case TaskKey::complete:
    case TaskKey::reopen:
        completeOrReopen(m_store, selectedItems());
        event->accept();
        return;
    case TaskKey::showInspector:
        showInspector();
        event->accept();
        return;
    case TaskKey::ignored:
        // Passed on untouched: the list's own handling would select the current row on space.
        if (isTaskKey(text)) {
            event->ignore();
            return;
        }
        break;
    }
    if (modifiers == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !m_nav.selection().isEmpty()) {
        primaryAction(m_nav.selection());
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        deleteSelected();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TaskListView::keyboardSearch(const QString&)
{
}

void TaskListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const ListRow* row = m_model->rowAt(index);
    if (!row) {
        QListView::mousePressEvent(event);
        return;
    }
    if (row->kind == ListRow::Kind::task) {
        const QRect rect = visualRect(index);
        const Cards::CardGeometry card = Cards::cardGeometry(rect, row->first, row->last, Style::taskCardInsets);
        if (event->button() == Qt::LeftButton && Cards::taskParts(card.content).circleHit.contains(event->position().toPoint())) {
            // A copy: the Store's change rebuilds the rows, and the row's task goes with them.
            const TaskItem task = *row->task;
            if (task.done)
                m_store.reopen(task, {});
            else
                m_store.complete(task);
            event->accept();
            return;
        }
        // A link in a title opens its address and leaves the selection alone.
        if (event->button() == Qt::LeftButton && !indexWidget(index)) {
            if (const std::optional<QUrl> link = Cards::linkAt(*row, rect, event->position().toPoint())) {
                UrlOpener::open(*link);
                event->accept();
                return;
            }
        }
        // A right click opens the menu for the clicked row without selecting it.
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        QListView::mousePressEvent(event);
        return;
    }
    // Rows outside the selection never change it.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    switch (row->kind) {
    case ListRow::Kind::addField:
    case ListRow::Kind::newList:
        if (QWidget* field = indexWidget(index))
            field->setFocus(Qt::MouseFocusReason);
        break;
    case ListRow::Kind::listHeader: {
        if (Cards::listHeaderParts(*row, visualRect(index)).add.contains(event->position().toPoint()))
            Q_EMIT addButtonTriggered(row->id);
        else
            Q_EMIT rowTriggered(row->id);
        break;
    }
    case ListRow::Kind::doneHeader:
    case ListRow::Kind::loadMore:
    case ListRow::Kind::footerButton:
        Q_EMIT rowTriggered(row->id);
        break;
    default:
        break;
    }
}

void TaskListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    if (event->buttons() != Qt::NoButton)
        return;
    // Links in titles show that they can be clicked.
    const QModelIndex index = indexAt(event->position().toPoint());
    const ListRow* row = m_model->rowAt(index);
    const bool overLink = row && !indexWidget(index) && Cards::linkAt(*row, visualRect(index), event->position().toPoint());
    if (overLink)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void TaskListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const std::optional<QSet<QUuid>> targets = targetsAt(index);
    // The second click of a quick pair on a header or a button is a click of its own: a list
    // collapsed and expanded again at once.
    if (!targets && m_model->rowAt(index)) {
        mousePressEvent(event);
        return;
    }
    if (targets && event->button() == Qt::LeftButton)
        primaryAction(*targets);
    event->accept();
}

std::optional<QSet<QUuid>> TaskListView::targetsAt(const QModelIndex& index) const
{
    const ListRow* row = m_model->rowAt(index);
    if (!row || row->kind != ListRow::Kind::task)
        return std::nullopt;
    return selectionModel()->isSelected(index) ? m_nav.selection() : QSet<QUuid>{row->task->id};
}

void TaskListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    const std::optional<QSet<QUuid>> targets = targetsAt(index);
    // Rows other than tasks have only what the page offers for them.
    if (const ListRow* row = m_model->rowAt(index); !targets && row) {
        if (QMenu* menu = rowMenuFor(*row, this)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(event->globalPos());
            event->accept();
        }
        return;
    }
    QMenu* menu = contextMenuFor(targets.value_or(QSet<QUuid>()), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
    event->accept();
}

void TaskListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (m_quiet)
        return;
    QSet<QUuid> ids;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (const ListRow* row = m_model->rowAt(index); row && row->kind == ListRow::Kind::task)
            ids.insert(row->task->id);
    }
    m_nav.setSelection(std::move(ids));
}

void TaskListView::applySelection()
{
    QItemSelection selection;
    const QSet<QUuid>& ids = m_nav.selection();
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const ListRow& row = m_model->row(i);
        if (row.kind == ListRow::Kind::task && ids.contains(row.task->id))
            selection.select(m_model->index(i), m_model->index(i));
    }
    if (selection == selectionModel()->selection())
        return;
    m_quiet = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_quiet = false;
}

void TaskListView::syncRenameEditor()
{
    const std::optional<QUuid>& renaming = m_nav.renaming();
    if (auto* field = dynamic_cast<RenameField*>(m_renameField.data())) {
        if (renaming == field->taskId())
            return;
        const bool hadFocus = field->hasFocus();
        // Cleared first: saving changes the Store, which may hand this view new rows and call here again.
        m_renameField.clear();
        m_cards->setDraft(QString(), std::nullopt);
        field->save();
        QModelIndex renamed;
        for (int i = 0; i < m_model->rowCount(); ++i) {
            if (indexWidget(m_model->index(i)) == field) {
                renamed = m_model->index(i);
                setIndexWidget(renamed, nullptr);
                break;
            }
        }
        scheduleDelayedItemsLayout();
        // The keys go on working in the list, from the row that was renamed.
        if (hadFocus && !renaming) {
            setFocus(Qt::OtherFocusReason);
            if (renamed.isValid())
                selectionModel()->setCurrentIndex(renamed, QItemSelectionModel::NoUpdate);
        }
    }
    if (!renaming || m_renameField)
        return;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const ListRow& row = m_model->row(i);
        if (row.kind != ListRow::Kind::task || row.task->id != *renaming)
            continue;
        const QModelIndex index = m_model->index(i);
        const QString rowId = row.id;
        const auto draftChanged = [this, rowId](const QString& draft) { renameDraftChanged(rowId, draft); };
        auto* field = new RenameField(m_store, m_nav, *row.task, draftChanged, viewport());
        m_renameField = field;
        setIndexWidget(index, field);
        scrollTo(index);
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
}

void TaskListView::renameDraftChanged(const QString& rowId, const QString& draft)
{
    m_cards->setDraft(rowId, draft);
    const ListRow* row = m_model->rowAt(m_model->indexOfRow(rowId));
    // The row takes the draft's lines; the list is laid out again only when that changes its height.
    if (row && m_cards->measure({row}, viewport()->width()))
        scheduleDelayedItemsLayout();
}

void TaskListView::findFieldRows()
{
    m_fieldRows.clear();
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const ListRow::Kind kind = m_model->row(i).kind;
        if (kind == ListRow::Kind::addField || kind == ListRow::Kind::newList)
            m_fieldRows.append(i);
    }
}

void TaskListView::syncAddFields()
{
    for (int i : std::as_const(m_fieldRows)) {
        const ListRow& row = m_model->row(i);
        const QModelIndex index = m_model->index(i);
        if (row.kind == ListRow::Kind::addField) {
            if (auto* field = dynamic_cast<AddFieldEditor*>(indexWidget(index)))
                field->take(row);
            else
                setIndexWidget(index, new AddFieldEditor(m_store, row, viewport()));
        } else if (row.kind == ListRow::Kind::newList) {
            if (auto* field = dynamic_cast<NewListField*>(indexWidget(index))) {
                field->take(row);
            } else {
                const auto submit = [this](const QString& text) { Q_EMIT newListSubmitted(text); };
                setIndexWidget(index, new NewListField(row, submit, viewport()));
            }
        }
    }
}

void TaskListView::publish()
{
    FocusedValues* values = isVisible() ? FocusedValues::of(this) : nullptr;
    if (!values)
        return;
    values->publishSelectedTasks(this, SelectedTasks{selectedItems(), [this] { showInspector(); }});
}

void TaskListView::startDrag(Qt::DropActions)
{
    m_dragged.clear();
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (const ListRow* row = m_model->rowAt(index); row && row->reorderable())
            m_dragged.append(index.row());
    }
    std::sort(m_dragged.begin(), m_dragged.end());
    if (m_dragged.isEmpty())
        return;
    auto* data = new QMimeData;
    data->setData(dragFormat, QByteArray());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
    m_dragged.clear();
    setDropPosition(-1);
}

void TaskListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() == this && event->mimeData()->hasFormat(dragFormat))
        event->acceptProposedAction();
    else
        event->ignore();
}

int TaskListView::dropPosition(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return m_model->rowCount();
    const QRect rect = visualRect(index);
    return position.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void TaskListView::setDropPosition(int before)
{
    if (m_dropBefore == before)
        return;
    m_dropBefore = before;
    viewport()->update();
}

void TaskListView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class scrolls near the edges; whether the drop is taken is decided here.
    QListView::dragMoveEvent(event);
    const int before = dropPosition(event->position().toPoint());
    if (event->source() == this && mapDrop(m_model->rows(), m_dragged, before)) {
        setDropPosition(before);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        setDropPosition(-1);
        event->ignore();
    }
}

void TaskListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropPosition(-1);
    QListView::dragLeaveEvent(event);
}

void TaskListView::dropEvent(QDropEvent* event)
{
    setDropPosition(-1);
    const std::optional<TaskDrop> drop =
        event->source() == this ? mapDrop(m_model->rows(), m_dragged, dropPosition(event->position().toPoint()))
                                : std::nullopt;
    if (!drop) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_store.moveTasks(drop->key, drop->from, drop->to);
}

void TaskListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles)
{
    // The list would lay every row out again for any change. A changed task row keeps its height
    // until it is measured again, which happens when it is painted (measureRowsInView); a changed
    // row of another kind (a header, a heading) that needs another height has the rows laid out
    // again at once.
    const int width = viewport()->width();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (const ListRow* changed = m_model->rowAt(m_model->index(row)); changed && m_cards->resized(*changed, width)) {
            scheduleDelayedItemsLayout();
            break;
        }
    }
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void TaskListView::doItemsLayout()
{
    if (verticalScrollBar()->value() == 0)
        m_cards->measureTop(m_model->rows(), viewport()->width(), viewport()->height());
    QListView::doItemsLayout();
}

QList<const ListRow*> TaskListView::rowsInView() const
{
    QList<const ListRow*> rows;
    const int bottom = viewport()->height();
    for (QModelIndex index = indexAt(QPoint(viewport()->width() / 2, 0)); index.isValid();
         index = index.siblingAtRow(index.row() + 1)) {
        if (visualRect(index).top() >= bottom)
            break;
        rows.append(m_model->rowAt(index));
    }
    return rows;
}

void TaskListView::measureRowsInView()
{
    executeDelayedItemsLayout();
    // A few passes at most: a row measured taller pushes the ones below it out of view, a shorter
    // one pulls more in, and those are measured in the next pass.
    for (int pass = 0; pass < 4; ++pass) {
        if (!m_cards->measure(rowsInView(), viewport()->width()))
            return;
        QListView::doItemsLayout();
    }
}

void TaskListView::paintEvent(QPaintEvent* event)
{
    measureRowsInView();
    const bool dark = Style::isDark(palette());
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), Palette::page(dark));
    }
    QListView::paintEvent(event);
    QPainter painter(viewport());
    if (m_dropBefore >= 0 && m_model->rowCount() > 0) {
        const bool atEnd = m_dropBefore >= m_model->rowCount();
        const QRect rect = visualRect(m_model->index(atEnd ? m_model->rowCount() - 1 : m_dropBefore));
        const QRect column = Cards::columnRect(rect);
        const int y = atEnd ? rect.bottom() : rect.top();
        painter.fillRect(QRect(column.left(), y - 1, column.width(), 2), SystemColor::accent(dark));
    }
    // Rows scrolling under the top edge fade out into the page.
    if (verticalScrollBar()->value() > 0) {
        QLinearGradient fade(0, 0, 0, scrollEdgeFade);
        QColor page = Palette::page(dark);
        fade.setColorAt(0, page);
        page.setAlpha(0);
        fade.setColorAt(1, page);
        painter.fillRect(QRect(0, 0, viewport()->width(), scrollEdgeFade), fade);
    }
    if (m_message) {
        painter.setFont(Style::bodyFont());
        painter.setPen(SystemColor::secondaryLabel(dark));
        painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, *m_message);
    }
}

void TaskListView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    publish();
}

void TaskListView::hideEvent(QHideEvent* event)
{
    if (FocusedValues* values = FocusedValues::of(this))
        values->withdrawSelectedTasks(this);
    QListView::hideEvent(event);
}

/*
 * Supplies the menu, titles, rename dialog and server commands for a list. listMenuItems decides
 * which entries a list gets, addListMenu turns them into actions that report their kind to one
 * callback, and listMenuMove translates a move into the positions moveLists needs. The commands go
 * through runCommand, except moveLists, which has a coroutine of its own; they give the caller
 * nothing to await and tell of the outcome, if at all, through a callback.
 */
#include "screens/ListCommands.h"

#include "store/Store.h"
#include "ui/Dialogs.h"
#include "ui/MenuStyle.h"
#include "ui/Symbols.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ListCommands", text);
}

// Runs one command that nobody awaits; nothing it throws may reach the event loop.
QCoro::Task<> runCommand(Store& store, Store::Command op, std::function<void(bool)> finished)
{
    std::optional<QString> failure;
    bool ran = false;
    try {
        // Made before it is awaited: GCC 12 destroys a lambda turned into a std::function
        // argument twice when that happens inside the co_await expression.
        QCoro::Task<std::optional<QString>> running = store.run(std::move(op));
        failure = co_await running;
        // After a throw, failure is still empty, which alone would read as success; ran tells the
        // two apart.
        ran = true;
    } catch (...) {
    }
    if (finished)
        finished(ran && !failure);
}

// Matches by id alone, so a copy whose name or counts have since changed is still found.
std::optional<qsizetype> positionOf(const TaskList& list, const QList<TaskList>& lists)
{
    for (qsizetype i = 0; i < lists.size(); ++i) {
        if (lists[i].id == list.id)
            return i;
    }
    return std::nullopt;
}

} // namespace

QString deleteListTitle(const std::optional<TaskList>& list)
{
    if (!list)
        return tr("Delete this list?");
    // 3 open and 2 done give "and its 5 tasks"; a single task is named without a number, and an
    // empty list without the clause.
    const qint64 count = list->open + list->done;
    if (count == 0)
        return tr("Delete ") + list->name + QStringLiteral("?");
    if (count == 1)
        return tr("Delete ") + list->name + tr(" and its ") + tr("task") + QStringLiteral("?");
    return tr("Delete ") + list->name + tr(" and its ") + QString::number(count) + tr(" tasks") + QStringLiteral("?");
}

QString clearDoneTitle(const TaskList& list)
{
    return tr("Clear ") + QString::number(list.done) + tr(" done ") + (list.done == 1 ? tr("task") : tr("tasks"))
        + tr(" in ") + list.name + QStringLiteral("?");
}

QList<ListMenuItem> listMenuItems(const TaskList& list, const QList<TaskList>& lists)
{
    using Action = ListMenuItem::Action;
    QList<ListMenuItem> items{{Action::rename, tr("Rename"), QStringLiteral("pencil"), false}};
    // A list that is not in lists gets no move entries; the first lacks Move Up, the last Move
    // Down, and an only list both.
    if (const std::optional<qsizetype> i = positionOf(list, lists)) {
        if (*i > 0)
            items.append({Action::moveUp, tr("Move Up"), QStringLiteral("arrow.up"), false});
        if (*i < lists.size() - 1)
            items.append({Action::moveDown, tr("Move Down"), QStringLiteral("arrow.down"), false});
    }
    items.append({Action::moveToInbox, tr("Move All to Inbox"), QStringLiteral("tray"), false});
    if (list.done >= 1) {
        items.append({Action::clearDone, tr("Clear Done (") + QString::number(list.done) + QStringLiteral(")"),
                      QStringLiteral("checkmark.circle.badge.xmark"), false});
    }
    items.append({Action::separator, QString(), QString(), false});
    items.append({Action::remove, tr("Delete"), QStringLiteral("trash"), true});
    return items;
}

// Expects an action that listMenuItems offered for the same lists, as the ends are not checked
// again here. Actions other than the two moves give none.
std::optional<ListReorder> listMenuMove(const TaskList& list, const QList<TaskList>& lists, ListMenuItem::Action action)
{
    const std::optional<qsizetype> i = positionOf(list, lists);
    if (!i)
        return std::nullopt;
    if (action == ListMenuItem::Action::moveUp)
        return ListReorder{{*i}, *i - 1};
    // The target is a gap counted before the list is taken out: in A, B, C, moving B (i = 1) down
    // gives 3, the gap after C, as gap 2 is where B already ends. Moving it up gives 0, the gap
    // before A.
    if (action == ListMenuItem::Action::moveDown)
        return ListReorder{{*i}, *i + 2};
    return std::nullopt;
}

void addListMenu(QMenu& menu, const QList<ListMenuItem>& items, std::function<void(ListMenuItem::Action)> run)
{
    for (const ListMenuItem& item : items) {
        if (item.action == ListMenuItem::Action::separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(menuIcon(symbolNamed(item.symbol)), item.text);
        if (item.destructive)
            MenuStyle::markDestructive(action);
        // The kind is copied because items may be gone when the user picks; with the menu as
        // context, the connection ends with it.
        QObject::connect(action, &QAction::triggered, &menu, [run, kind = item.action] { run(kind); });
    }
}

QDialog* openRenameListDialog(QWidget* parent, const QString& name, std::function<void(const QString&)> renamed)
{
    auto* dialog = new QDialog(parent);
    // The dialog deletes itself once closed, so the returned pointer must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("renameListDialog"));
    dialog->setWindowTitle(tr("Rename List"));
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(tr("Rename List"), dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* form = new QFormLayout;
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("renameListName"));
    field->setText(name);
    field->setMinimumWidth(240);
    form->addRow(tr("Name"), field);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    QPushButton* rename = buttons->addButton(tr("Rename"), QDialogButtonBox::AcceptRole);
    rename->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, field, renamed = std::move(renamed)] {
        // Taken at the press, before the dialog and its field go.
        const QString text = field->text();
        dialog->accept();
        if (renamed)
            renamed(text);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // open() returns at once, so the new name can only come through renamed; selecting the old one
    // lets typing replace it.
    dialog->open();
    field->setFocus();
    field->selectAll();
    return dialog;
}

void renameList(Store& store, qint64 id, QString name)
{
    // Copies are captured, as the command may outlive this call; the empty callback means the
    // caller is told no outcome.
    runCommand(store, [id, name](API api) { return api.renameList(id, name); }, {});
}

void moveListToInbox(Store& store, qint64 id)
{
    runCommand(store, [id](API api) { return api.moveListToInbox(id); }, {});
}

void clearDone(Store& store, QString key, std::function<void()> done)
{
    // Drops the success flag: done runs after a failure as well, unlike deleted in deleteList.
    runCommand(store, [key](API api) { return api.clearDone(key); }, [done = std::move(done)](bool) {
        if (done)
            done();
    });
}

void deleteList(Store& store, qint64 id, std::function<void()> deleted)
{
    runCommand(store, [id](API api) { return api.deleteList(id); }, [deleted = std::move(deleted)](bool success) {
        if (success && deleted)
            deleted();
    });
}

void moveLists(Store& store, ListReorder reorder)
{
    // The lambda captures nothing and takes its values as parameters: those are kept in the
    // coroutine's frame, while captures would go with the temporary lambda at the end of this
    // statement, before a suspended coroutine resumes.
    [](Store& store, ListReorder reorder) -> QCoro::Task<> {
        // Store::moveLists catches every failure of its requests; named before it is awaited.
        QCoro::Task<> moving = store.moveLists(reorder.from, reorder.to);
        co_await std::move(moving);
    }(store, std::move(reorder));
}

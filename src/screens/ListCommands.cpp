#include "screens/ListCommands.h"

#include "store/Store.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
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
        ran = true;
    } catch (...) {
    }
    if (finished)
        finished(ran && !failure);
}

} // namespace

QString deleteListTitle(const std::optional<TaskList>& list)
{
    if (!list)
        return tr("Delete this list?");
    const qint64 count = list->open + list->done;
    if (count == 0)
        return tr("Delete ") + list->name + QStringLiteral("?");
    if (count == 1)
        return tr("Delete ") + list->name + tr(" and its ") + tr("task") + QStringLiteral("?");
    return tr("Delete ") + list->name + tr(" and its ") + QString::number(count) + tr(" tasks") + QStringLiteral("?");
}

QDialog* openRenameListDialog(QWidget* parent, const QString& name, std::function<void(const QString&)> renamed)
{
    auto* dialog = new QDialog(parent);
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
    dialog->open();
    field->setFocus();
    field->selectAll();
    return dialog;
}

QMessageBox* openConfirmation(QWidget* parent, const QString& title, const std::optional<QString>& message,
                              const QString& action, std::function<void()> confirmed)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // Titles carry list names, which are the server's text and never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    if (message) {
        box->setInformativeText(*message);
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    QPushButton* destroy = box->addButton(action, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [destroy, confirmed = std::move(confirmed)](QAbstractButton* clicked) {
                         if (clicked == destroy && confirmed)
                             confirmed();
                     });
    box->open();
    return box;
}

void renameList(Store& store, qint64 id, QString name)
{
    runCommand(store, [id, name](API api) { return api.renameList(id, name); }, {});
}

void moveListToInbox(Store& store, qint64 id)
{
    runCommand(store, [id](API api) { return api.moveListToInbox(id); }, {});
}

void clearDone(Store& store, QString key, std::function<void()> done)
{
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

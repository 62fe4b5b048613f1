#pragma once

#include "screens/TaskPage.h"

#include <optional>

class DoneSection;
class QAction;
class QMenu;

// What the Inbox page (key "inbox") and a list page ("list:" followed by its id) show, worked out
// from the Store.

// The list id of a "list:" key whose rest is a decimal integer; none for any other key.
std::optional<qint64> listIdOfKey(const QString& key);
// "Inbox", else the list's name; "" for a list the state does not hold.
QString taskPageTitle(const Store& store, const QString& key);
// The account looks new: the Inbox page, and no state, or no lists and no done Inbox tasks.
bool isFreshInbox(const Store& store, const QString& key);
// The line under the add field of a loaded, empty page: "Write a task and press Enter." for a
// fresh Inbox, "Inbox zero." for another Inbox, "No open tasks." for a list; none otherwise.
std::optional<QString> taskPageEmptyText(const Store& store, const QString& key);

// The page of the Inbox or of one list: the heading with the count of open tasks, the add field,
// the page's tasks (which can be dragged into a new order), and the done section. A list page
// puts a "List" menu into the window's toolbar (Rename, Move All to Inbox, Delete). The page
// publishes the window's New Task action, which puts the caret into its add field.
class TaskScreen final : public TaskPage {
    Q_OBJECT

public:
    TaskScreen(Store& store, Nav& nav, QString key, QWidget* parent = nullptr);
    ~TaskScreen() override;

    const QString& key() const { return m_key; }
    DoneSection& doneSection() const { return *m_done; }
    void focusAddField();

    // The commands of the List menu. Each takes the list id and, for Rename, the name as they
    // stand when its dialog's button is pressed.
    void startRename();
    void moveAllToInbox();
    void askDelete();

protected:
    QList<ListRow> rows() const override;
    void aboutToRebuild() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void addListMenu();
    void fillListMenu(QMenu& menu);

    QString m_key;
    std::optional<qint64> m_listId;
    DoneSection* m_done = nullptr;
    QAction* m_listMenu = nullptr;
};

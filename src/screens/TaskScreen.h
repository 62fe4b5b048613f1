#pragma once

#include "screens/TaskPage.h"

// The page of the Inbox (key "inbox") or of one list ("list:" followed by its id): the heading,
// the add field and the page's tasks, which can be dragged into a new order. It publishes the
// window's New Task action, which puts the caret into its add field.
class TaskScreen final : public TaskPage {
    Q_OBJECT

public:
    TaskScreen(Store& store, Nav& nav, QString key, QWidget* parent = nullptr);
    ~TaskScreen() override;

    const QString& key() const { return m_key; }
    void focusAddField();

protected:
    QList<ListRow> rows() const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The account looks new: nothing but an empty Inbox.
    bool isFreshInbox() const;
    // The done section: its view key, its count, and showing or hiding its tasks.
    QString doneKey() const;
    qint64 doneCount() const;
    void toggleDone();

    QString m_key;
    bool m_doneShown = false;  // the done section is expanded and its key entered
};

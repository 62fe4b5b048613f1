#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

class Store;

// "Sign Out": at once when nothing waits to be sent, else after a warning that the unsent changes
// stay on this device until the next sign-in to the same account.
class SignOutButton final : public QPushButton {
    Q_OBJECT

public:
    // The warning's message for that many unsent changes.
    static QString unsentMessage(qsizetype count);

    explicit SignOutButton(Store& store, QWidget* parent = nullptr);

    // The warning while it is open.
    QMessageBox* dialog() const { return m_dialog; }

    void press();

private:
    void signOut();

    Store& m_store;
    QPointer<QMessageBox> m_dialog;
};

#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class Avatar;
class FormSection;
class QLabel;
class QPushButton;
class SignOutButton;
class Store;
class ToneLabel;

// The settings window's "Account" tab: who is signed in, Sign Out, and the deletion of the
// account. It follows the session: signed out it says so and shows nothing else.
class AccountPane final : public QWidget {
    Q_OBJECT

public:
    explicit AccountPane(Store& store, QWidget* parent = nullptr);

    ToneLabel* signedOutLabel() const { return m_signedOut; }
    Avatar* avatar() const { return m_avatar; }
    QLabel* nameLabel() const { return m_name; }
    ToneLabel* emailLabel() const { return m_email; }
    SignOutButton* signOutButton() const { return m_signOutButton; }
    QPushButton* deleteButton() const { return m_delete; }
    // The deletion's confirmation while it is open.
    QMessageBox* deleteDialog() const { return m_deleteDialog; }

    void confirmDeletion();

private:
    void deleteAccount();
    void render();

    Store& m_store;
    FormSection* m_signedOutSection;
    ToneLabel* m_signedOut;
    FormSection* m_identitySection;
    Avatar* m_avatar;
    QLabel* m_name;
    ToneLabel* m_email;
    FormSection* m_actionsSection;
    SignOutButton* m_signOutButton;
    QPushButton* m_delete;
    QPointer<QMessageBox> m_deleteDialog;
};

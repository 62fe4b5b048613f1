#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class Store;

// The settings window. For now: the signed-in account and "Sign Out".
class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(Store& store, QWidget* parent = nullptr);

    QPushButton* signOutButton() const { return m_signOut; }

    void signOut();

private:
    void showAccount();

    Store& m_store;
    QLabel* m_account;
    QPushButton* m_signOut;
};

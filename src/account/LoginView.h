#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class Store;

// The address as the Connect button stores it: without spaces and tabs at either end, then without
// every "/" at either end.
QString cleanServerAddress(const QString& typed);

// What the main window shows while no one is signed in. For now: the server address and an API
// token, and "Connect", which stores the address and signs in with the token. A successful
// sign-in gives the Store its token, and the window shows the main view instead.
class LoginView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 420;
    static constexpr int minimumHeight = 540;

    explicit LoginView(Store& store, QWidget* parent = nullptr);

    QLineEdit* serverField() const { return m_server; }
    QLineEdit* tokenField() const { return m_token; }
    QPushButton* connectButton() const { return m_connect; }

    void connectToServer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Store& m_store;
    QLineEdit* m_server;
    QLineEdit* m_token;
    QPushButton* m_connect;
};

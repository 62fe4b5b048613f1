#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class Store;

// The settings window's "Connect an Agent" tab: the address of the server's Model Context Protocol
// endpoint, for an outside assistant, and a button that copies it. The app itself never calls it.
class AgentView final : public QWidget {
    Q_OBJECT

public:
    // The server address exactly as stored, followed by "/mcp".
    static QString agentAddress(const QString& server);

    explicit AgentView(Store& store, QWidget* parent = nullptr);

    QLabel* addressLabel() const { return m_address; }
    QPushButton* copyButton() const { return m_copy; }
    bool copied() const { return m_copied; }

    void copy();

private:
    void showAddress();

    Store& m_store;
    QLabel* m_address;
    QPushButton* m_copy;
    bool m_copied = false;
};

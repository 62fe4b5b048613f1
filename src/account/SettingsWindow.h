#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class AboutPane;
class AccountPane;
class AgentView;
class GeneralView;
class QPushButton;
class QTabWidget;
class Store;

// The settings window: four tabs (Account, General, Connect an Agent, About). The selected tab
// is kept under the user default "settingsTab", so the window opens on the last one.
class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int windowWidth = 500;
    static constexpr int minimumHeight = 300;

    // The tabs' tags in their order: "account", "general", "agent", "about".
    static const QStringList& tabTags();
    // The tab a stored tag selects: the first for a tag that names none.
    static int tabIndex(const QString& tag);

    explicit SettingsWindow(Store& store, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    QString tab() const;
    AccountPane* accountPane() const { return m_account; }
    GeneralView* generalView() const { return m_general; }
    AgentView* agentView() const { return m_agent; }
    AboutPane* aboutPane() const { return m_about; }
    QPushButton* signOutButton() const;

    // Shows the window, centred on the given one when it was hidden, and brings it to the front.
    void showOver(QWidget* window);

protected:
    void changeEvent(QEvent* event) override;

private:
    void centreTabs();
    void selectStoredTab();

    QTabWidget* m_tabs;
    AccountPane* m_account;
    GeneralView* m_general;
    AgentView* m_agent;
    AboutPane* m_about;
};

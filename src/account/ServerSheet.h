#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <optional>

class FormSection;
class QLineEdit;
class QPushButton;
class Store;

// Connects to a server of the user's choice with an API token made on its web site. With an empty
// token, "Connect" only stores the address, which the other ways in then use. A sheet over the
// sign-in screen, made anew for every presentation.
class ServerSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 420;

    // The address as stored: without spaces and tabs at either end, then without every "/" there.
    static QString cleanAddress(const QString& typed);
    // The web settings page of a typed server, where tokens are made: an http or https address
    // with a host, or none.
    static std::optional<QUrl> settingsURL(const QString& typed);

    explicit ServerSheet(Store& store, QWidget* parent = nullptr);

    void connectToServer();

    QLineEdit* serverField() const { return m_server; }
    QLineEdit* tokenField() const { return m_token; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* cancelButton() const { return m_cancel; }
    FormSection* tokenSection() const { return m_tokenSection; }

private:
    void showFooter();
    void openSettings();

    Store& m_store;
    QLineEdit* m_server;
    QLineEdit* m_token;
    FormSection* m_tokenSection;
    QPushButton* m_cancel;
    QPushButton* m_connect;
};

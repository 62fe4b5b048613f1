#pragma once

#include "account/EmailSheet.h"
#include "account/GoogleAuth.h"
#include "account/ServerSheet.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class CapsuleButton;
class QPushButton;
class Store;
class WebAuthSession;

// What the main window shows while no one is signed in: the symbol, the product word, the tagline
// and the three ways in (Google when this build has a client for it, the e-mail code, a server and
// token). A successful sign-in closes nothing here: the window shows the main view instead, and
// this screen goes with its sheets.
class LoginView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 420;
    static constexpr int minimumHeight = 540;
    static constexpr int columnMaxWidth = 360;
    static constexpr int symbolSize = 56;

    // The sign-in that is running.
    enum class Provider { google };

    // The Google button's label.
    static QString googleLabel(std::optional<Provider> busy);

    explicit LoginView(Store& store, QWidget* parent = nullptr);

    std::optional<Provider> busy() const { return m_busy; }

    // None without a Google client in this build.
    CapsuleButton* googleButton() const { return m_google; }
    QPushButton* cancelGoogleButton() const { return m_cancelGoogle; }
    CapsuleButton* emailButton() const { return m_email; }
    QPushButton* serverButton() const { return m_server; }
    // The sheets while they are open.
    EmailSheet* emailSheet() const { return m_emailSheet; }
    ServerSheet* serverSheet() const { return m_serverSheet; }
    WebAuthSession& webAuth() const { return *m_webAuth; }

    void signInWithGoogle();
    void cancelGoogle();
    void showEmailSheet();
    void showServerSheet();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setBusy(std::optional<Provider> busy);

    Store& m_store;
    GoogleAuth::Config m_googleConfig;
    WebAuthSession* m_webAuth;
    std::optional<Provider> m_busy;
    CapsuleButton* m_google = nullptr;
    QPushButton* m_cancelGoogle = nullptr;
    CapsuleButton* m_email;
    QPushButton* m_server;
    QPointer<EmailSheet> m_emailSheet;
    QPointer<ServerSheet> m_serverSheet;
};

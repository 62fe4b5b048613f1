/*
 * Lays out the sign-in screen and starts each way in. The Google path runs as a coroutine: it
 * marks the view busy, obtains an ID token, passes it to the store, and lifts the busy mark at the
 * end. E-mail and server sign-in are left to sheets, one of each at most, whose guarded pointers
 * clear themselves when a sheet is deleted. Failures of the Google exchange are shown through the
 * store's message, since this view may be gone by the time they arrive.
 */
#include "account/LoginView.h"

#include "account/CapsuleButton.h"
#include "account/EmailSheet.h"
#include "account/ServerSheet.h"
#include "platform/WebAuthSession.h"
#include "store/Store.h"
#include "store/UserErrorText.h"
#include "ui/AppSymbol.h"
#include "ui/Style.h"
#include "ui/TextButton.h"
#include "ui/ToneLabel.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

QString LoginView::googleLabel(std::optional<Provider> busy)
{
    return busy == Provider::google ? tr("Connecting…") : tr("Continue with Google");
}

// The Google configuration is read once, here, and decides for the life of the view whether the
// Google buttons exist.
LoginView::LoginView(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_googleConfig(GoogleAuth::Config::from(store.appInfo()))
    , m_webAuth(new WebAuthSession(this))
    , m_email(new CapsuleButton(CapsuleButton::Look::bordered, tr("Continue with Email"), this))
    , m_server(new TextButton(TextButton::Tone::secondary, tr("Server and Token"), this))
{
    setObjectName(QStringLiteral("loginView"));

    auto* symbol = new AppSymbolView(symbolSize, this);
    auto* name = new QLabel(QStringLiteral("tessaline"), this);
    name->setFont(Style::systemFont(Style::largeTitleSize, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    auto* tagline = new ToneLabel(ToneLabel::Tone::secondary, this);
    tagline->setText(tr("Write it. Do it. Check it."));
    tagline->setFont(Style::systemFont(Style::title3Size));
    tagline->setAlignment(Qt::AlignCenter);

    auto* column = new QWidget(this);
    column->setMaximumWidth(columnMaxWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);
    // This stretch and the equal one below the tagline centre the symbol and words in the space
    // left above the buttons.
    stack->addStretch(1);
    stack->addWidget(symbol, 0, Qt::AlignHCenter);
    stack->addWidget(name);
    stack->addWidget(tagline);
    stack->addStretch(1);
    // Without a client identifier there is no Google button at all, not a disabled one.
    if (!m_googleConfig.clientID.isEmpty()) {
        m_google = new CapsuleButton(CapsuleButton::Look::filled, googleLabel(std::nullopt), column);
        m_google->setObjectName(QStringLiteral("googleButton"));
        stack->addWidget(m_google);
        // The browser has no sheet to close: this ends a sign-in the user gave up on there.
        m_cancelGoogle = new TextButton(TextButton::Tone::secondary, tr("Cancel"), column);
        m_cancelGoogle->setObjectName(QStringLiteral("cancelGoogleButton"));
        m_cancelGoogle->setFont(Style::systemFont(Style::footnoteSize + 1));
        m_cancelGoogle->hide();
        stack->addWidget(m_cancelGoogle, 0, Qt::AlignHCenter);
        connect(m_google, &QPushButton::clicked, this, &LoginView::signInWithGoogle);
        connect(m_cancelGoogle, &QPushButton::clicked, this, &LoginView::cancelGoogle);
    }
    m_email->setObjectName(QStringLiteral("emailButton"));
    stack->addWidget(m_email);
    m_server->setObjectName(QStringLiteral("serverButton"));
    m_server->setFont(Style::systemFont(Style::footnoteSize + 1));
    stack->addSpacing(8);
    stack->addWidget(m_server, 0, Qt::AlignHCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // The large factor gives the column nearly all the width until it reaches its maximum; the
    // rest is shared by the sides. In a view 600 wide the column takes 360 and each side 120.
    layout->addWidget(column, 1000);
    layout->addStretch(1);

    connect(m_email, &QPushButton::clicked, this, &LoginView::showEmailSheet);
    connect(m_server, &QPushButton::clicked, this, &LoginView::showServerSheet);
}

void LoginView::setBusy(std::optional<Provider> busy)
{
    m_busy = busy;
    // The cancel button is created together with the Google button, so this one test covers both.
    if (m_google) {
        m_google->setText(googleLabel(busy));
        m_google->setEnabled(!busy);
        m_cancelGoogle->setVisible(busy == Provider::google);
    }
    // The server button is not touched and stays usable while a Google sign-in runs.
    m_email->setEnabled(!busy);
}

void LoginView::signInWithGoogle()
{
    // The button is disabled while busy, but this method is public and can be called without it.
    if (m_busy)
        return;
    // Set before the coroutine starts, so that a second call during the run turns back above.
    setBusy(Provider::google);
    const Transport transport = m_store.transport().value_or(defaultTransport());
    // The lambda captures nothing: the closure is destroyed at the end of this statement while the
    // coroutine runs on, so captures would dangle after the first suspension. Parameters are kept
    // in the coroutine frame instead. self is a guarded pointer because the view can disappear
    // meanwhile; the store is a plain reference and must outlive the run.
    [](QPointer<LoginView> self, Store& store, GoogleAuth::Config config, WebAuthSession& session,
       Transport transport) -> QCoro::Task<> {
        // After the try exactly one of the two is set: the token, or the failure that prevented
        // it.
        std::exception_ptr failure;
        std::optional<QString> idToken;
        try {
            QCoro::Task<QString> google = GoogleAuth::signIn(config, session, transport);
            idToken = co_await google;
        } catch (...) {
            failure = std::current_exception();
        }
        if (idToken) {
            co_await store.signInWithGoogle(*idToken);
        } else {
            bool cancelled = false;
            // A stored exception shows its type only when thrown again. The empty catch-all leaves
            // cancelled false, so every other kind goes on to the message.
            try {
                std::rethrow_exception(failure);
            } catch (const WebAuthSession::Cancelled&) {
                cancelled = true;
            } catch (...) {
            }
            // The user closing the browser's page, or giving up here, is no failure to show.
            if (!cancelled)
                store.setMessage(errorDescription(failure));
        }
        // Success, failure and cancellation all meet here; after a successful sign-in the view may
        // already have been replaced.
        if (self)
            self->setBusy(std::nullopt);
    }(this, m_store, m_googleConfig, *m_webAuth, transport);
}

void LoginView::cancelGoogle()
{
    // Nothing is reset here: the waiting coroutine receives the cancellation as an exception and
    // lifts the busy mark itself.
    m_webAuth->cancel();
}

void LoginView::showEmailSheet()
{
    // The pointer turns null once the closed sheet is deleted, so the next call makes a fresh one.
    if (m_busy || m_emailSheet)
        return;
    auto* sheet = new EmailSheet(m_store, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_emailSheet = sheet;
    // Returns at once instead of waiting for the sheet to close, so the pointer must be set
    // before.
    sheet->open();
}

void LoginView::showServerSheet()
{
    // Unlike the e-mail sheet, this one does not ask whether a Google sign-in is running.
    if (m_serverSheet)
        return;
    auto* sheet = new ServerSheet(m_store, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_serverSheet = sheet;
    sheet->open();
}

void LoginView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::page(Style::isDark(palette())));
}

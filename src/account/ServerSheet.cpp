/*
 * Asks for a server address and a token and signs in with them. The typed address goes through the
 * same cleaning for both of its uses, the stored server and the web settings link, so the two
 * agree. With every edit the token section's footer is chosen anew: a link when the address can
 * lead to a settings page, plain directions otherwise. Connecting stores the address first, then
 * tries the token if there is one, and closes the sheet.
 */
#include "account/ServerSheet.h"

#include "account/GroupedForm.h"
#include "api/TextRules.h"
#include "platform/UrlOpener.h"
#include "store/Store.h"
#include "store/UserErrorText.h"
#include "ui/Style.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QString ServerSheet::cleanAddress(const QString& typed)
{
    const QString address = trimBlanks(typed);
    // Slashes are taken from both ends and kept inside: "//host/a//" becomes "host/a". For "///"
    // the first loop moves begin up to end, the second stops at once, and the result is empty.
    qsizetype begin = 0;
    qsizetype end = address.size();
    while (begin < end && address[begin] == u'/')
        ++begin;
    while (end > begin && address[end - 1] == u'/')
        --end;
    return address.mid(begin, end - begin);
}

std::optional<QUrl> ServerSheet::settingsURL(const QString& typed)
{
    // The page sits in the fragment, after "#". An empty field gives "/#/settings", which has no
    // scheme and is turned down below.
    const QString text = cleanAddress(typed) + QStringLiteral("/#/settings");
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // The scheme exactly as typed: QUrl would report "HTTPS" in lower case.
    const QString scheme = text.left(text.indexOf(u':'));
    if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

ServerSheet::ServerSheet(Store& store, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_server(new QLineEdit)
    , m_token(new QLineEdit)
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_connect(new QPushButton(tr("Connect"), this))
{
    setObjectName(QStringLiteral("serverSheet"));
    setWindowTitle(tr("Connect"));
    setWindowModality(Qt::WindowModal);
    // With the width fixed, adjustSize in showFooter can change only the height.
    setFixedWidth(sheetWidth);

    auto* title = new QLabel(tr("Connect"), this);
    title->setFont(Style::systemFont(Style::headlineSize, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);

    auto* form = new GroupedForm(this);
    form->layout()->setContentsMargins(20, 12, 20, 16);
    FormSection* serverSection = form->addSection();
    serverSection->setHeader(tr("Server"));
    m_server->setObjectName(QStringLiteral("serverField"));
    m_server->setPlaceholderText(tr("https://…"));
    m_server->setAccessibleName(tr("Server"));
    m_server->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_server->setFrame(false);
    // The field was made without a parent; adding it as a row hands it to the section's card.
    serverSection->addRow(m_server);

    m_tokenSection = form->addSection();
    m_tokenSection->setHeader(tr("Token"));
    m_token->setObjectName(QStringLiteral("tokenField"));
    m_token->setPlaceholderText(tr("Token"));
    m_token->setAccessibleName(tr("Token"));
    // A secret: hidden as it is typed, and never kept by an input method.
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoAutoUppercase
                                 | Qt::ImhNoPredictiveText);
    m_token->setFrame(false);
    m_tokenSection->addRow(m_token);

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Buttons in a dialog are auto-default unless told otherwise, and Cancel could then take over
    // the Enter key from Connect.
    m_cancel->setAutoDefault(false);
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setDefault(true);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(20, 0, 20, 0);
    toolbar->addWidget(m_cancel);
    toolbar->addStretch(1);
    toolbar->addWidget(m_connect);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(form);
    layout->addLayout(toolbar);

    // Filled before textChanged is connected, which is why the footer is set once by hand on the
    // next line.
    m_server->setText(store.server());
    showFooter();
    connect(m_server, &QLineEdit::textChanged, this, &ServerSheet::showFooter);
    // One connection is enough, because the same label serves as plain footer and as link.
    connect(m_tokenSection->footer(), &QLabel::linkActivated, this, &ServerSheet::openSettings);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_connect, &QPushButton::clicked, this, &ServerSheet::connectToServer);
}

void ServerSheet::showFooter()
{
    // Each of the two calls sets text format, tone and interaction afresh, so the footer can
    // change from one form to the other at any keystroke.
    if (settingsURL(m_server->text()))
        m_tokenSection->setFooterLink(tr("Make one on the web: Settings → Developer → Create token"));
    else
        m_tokenSection->setFooter(tr("Web → Settings → Developer → Create token"));
    // The two texts may wrap to a different number of lines, so the sheet is fitted again.
    adjustSize();
}

void ServerSheet::openSettings()
{
    // Worked out again from the field: the link's own text never decides where it goes.
    if (const std::optional<QUrl> url = settingsURL(m_server->text()))
        UrlOpener::open(*url);
}

void ServerSheet::connectToServer()
{
    // Stored before the sign-in, because signIn is handed the token alone. With an empty token
    // this is the only effect before the sheet closes.
    m_store.setServer(cleanAddress(m_server->text()));
    const QString token = trimBlanks(m_token->text());
    // Everything comes in as parameters, since a captured value would die with the closure at the
    // first suspension. The sheet is guarded because a sign-in can take it away together with the
    // screen below it.
    [](QPointer<ServerSheet> self, Store& store, QString token) -> QCoro::Task<> {
        if (!token.isEmpty()) {
            std::exception_ptr failure;
            try {
                co_await store.signIn(token);
            } catch (...) {
                failure = std::current_exception();
            }
            // A cancelled sign-in is passed over in silence. Other failures go to the store, which
            // is still there when the sheet has closed.
            if (failure && !isCancellation(failure))
                store.setMessage(errorDescription(failure));
        }
        // Reached after a failure too, so the sheet closes whatever the outcome, unless it is
        // already gone.
        if (self)
            self->accept();
    }(this, m_store, token);
}

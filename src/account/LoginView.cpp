#include "account/LoginView.h"

#include "api/TextRules.h"
#include "store/Store.h"
#include "store/UserErrorText.h"
#include "ui/Style.h"

#include <QCoroTask>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QString cleanServerAddress(const QString& typed)
{
    QString address = trimBlanks(typed);
    qsizetype begin = 0;
    qsizetype end = address.size();
    while (begin < end && address[begin] == u'/')
        ++begin;
    while (end > begin && address[end - 1] == u'/')
        --end;
    return address.mid(begin, end - begin);
}

LoginView::LoginView(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_server(new QLineEdit(this))
    , m_token(new QLineEdit(this))
    , m_connect(new QPushButton(tr("Connect"), this))
{
    setObjectName(QStringLiteral("loginView"));

    auto* name = new QLabel(tr("Tessaline"), this);
    name->setFont(Style::headingTitleFont());
    name->setAlignment(Qt::AlignCenter);

    m_server->setObjectName(QStringLiteral("serverField"));
    m_server->setPlaceholderText(tr("https://…"));
    m_server->setText(store.server());
    m_token->setObjectName(QStringLiteral("tokenField"));
    m_token->setPlaceholderText(tr("Token"));
    m_token->setEchoMode(QLineEdit::Password);
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(tr("Server"), m_server);
    form->addRow(tr("Token"), m_token);

    auto* column = new QWidget(this);
    column->setFixedWidth(360);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(16);
    columnLayout->addWidget(name);
    columnLayout->addLayout(form);
    columnLayout->addWidget(m_connect, 0, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(column, 0, Qt::AlignHCenter);
    layout->addStretch(2);

    connect(m_connect, &QPushButton::clicked, this, &LoginView::connectToServer);
    connect(m_token, &QLineEdit::returnPressed, this, &LoginView::connectToServer);
    connect(m_server, &QLineEdit::returnPressed, this, &LoginView::connectToServer);
}

void LoginView::connectToServer()
{
    // The address is stored in every case, also when no token is given.
    m_store.setServer(cleanServerAddress(m_server->text()));
    m_server->setText(m_store.server());
    const QString token = trimBlanks(m_token->text());
    m_token->clear();
    if (token.isEmpty())
        return;
    [](Store& store, QString token) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await store.signIn(token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !isCancellation(failure))
            store.setMessage(errorDescription(failure));
    }(m_store, token);
}

void LoginView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::page(Style::isDark(palette())));
}

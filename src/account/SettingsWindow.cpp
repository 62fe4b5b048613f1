#include "account/SettingsWindow.h"

#include "store/Store.h"

#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(Store& store, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_account(new QLabel(this))
    , m_signOut(new QPushButton(tr("Sign Out"), this))
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(tr("Settings"));
    m_account->setTextFormat(Qt::PlainText);
    m_signOut->setObjectName(QStringLiteral("signOut"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_account);
    layout->addWidget(m_signOut, 0, Qt::AlignLeft);
    layout->addStretch(1);
    resize(420, 200);

    connect(m_signOut, &QPushButton::clicked, this, &SettingsWindow::signOut);
    connect(&store, &Store::tokenChanged, this, &SettingsWindow::showAccount);
    connect(&store, &Store::meChanged, this, &SettingsWindow::showAccount);
    showAccount();
}

void SettingsWindow::showAccount()
{
    const bool signedIn = m_store.token().has_value();
    m_account->setText(signedIn && m_store.me() ? m_store.me()->email : (signedIn ? QString() : tr("Not signed in")));
    m_signOut->setEnabled(signedIn);
}

void SettingsWindow::signOut()
{
    [](Store& store) -> QCoro::Task<> { co_await store.signOut(); }(m_store);
}

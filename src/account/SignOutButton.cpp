#include "account/SignOutButton.h"

#include "store/Store.h"

#include <QCoroTask>
#include <QLabel>
#include <QMessageBox>

QString SignOutButton::unsentMessage(qsizetype count)
{
    return tr("Unsent changes: %1. They will stay on this device. Sign in to the same account to resume.")
        .arg(QString::number(count));
}

SignOutButton::SignOutButton(Store& store, QWidget* parent)
    : QPushButton(tr("Sign Out"), parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("signOut"));
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &SignOutButton::press);
}

void SignOutButton::press()
{
    // The count of this moment decides; the warning then follows the count while it is open.
    if (m_store.pending().isEmpty()) {
        signOut();
        return;
    }
    if (m_dialog)
        return;
    auto* box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("signOutDialog"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(tr("Sign out with unsent changes?"));
    box->setText(tr("Sign out with unsent changes?"));
    box->setInformativeText(unsentMessage(m_store.pending().size()));
    QPushButton* signOutButton = box->addButton(tr("Sign Out"), QMessageBox::DestructiveRole);
    signOutButton->setObjectName(QStringLiteral("confirmSignOut"));
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(&m_store, &Store::pendingChanged, box,
            [this, box] { box->setInformativeText(unsentMessage(m_store.pending().size())); });
    connect(box, &QMessageBox::buttonClicked, this, [this, signOutButton](QAbstractButton* clicked) {
        if (clicked == signOutButton)
            signOut();
    });
    m_dialog = box;
    box->open();
}

void SignOutButton::signOut()
{
    [](Store& store) -> QCoro::Task<> { co_await store.signOut(); }(m_store);
}

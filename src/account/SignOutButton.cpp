/*
 * Signs out through the store, directly or from a confirmation box whose message is rewritten
 * whenever the pending changes do. At most one box is open per button.
 */
#include "account/SignOutButton.h"

#include "store/Store.h"
#include "ui/Dialogs.h"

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
    // The box may outlive the button, so its callback checks a guarded pointer.
    const QPointer<SignOutButton> self(this);
    QMessageBox* box = openConfirmation(window(), tr("Sign out with unsent changes?"), unsentMessage(m_store.pending().size()),
                                        tr("Sign Out"), [self] {
                                            if (self)
                                                self->signOut();
                                        });
    box->setObjectName(QStringLiteral("signOutDialog"));
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->setObjectName(QStringLiteral("confirmSignOut"));
    }
    // With the box as context, the connection ends when the box is deleted.
    connect(&m_store, &Store::pendingChanged, box, [this, box] {
        box->setInformativeText(unsentMessage(m_store.pending().size()));
        shapeAlert(*box);
    });
    // The QPointer turns null once the box is deleted, letting press() open another.
    m_dialog = box;
}

void SignOutButton::signOut()
{
    // The store is a parameter, not a capture: the coroutine frame keeps parameters, while
    // captures would die with the temporary lambda at the first suspension.
    [](Store& store) -> QCoro::Task<> { co_await store.signOut(); }(m_store);
}

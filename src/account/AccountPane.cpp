/*
 * Shows the session held by the Store and starts the deletion of the account. The constructor
 * builds all sections once, and render() then picks which of them are visible, both at the start
 * and whenever the token or the account changes. Deletion runs from the button through a
 * confirmation box to a coroutine that asks the Store to delete the account and then to end the
 * session. The pane isn't told the outcome directly: it follows the Store's signals.
 */
#include "account/AccountPane.h"

#include "account/Avatar.h"
#include "account/GroupedForm.h"
#include "account/SignOutButton.h"
#include "store/Store.h"
#include "ui/Dialogs.h"
#include "ui/Style.h"
#include "ui/TextButton.h"
#include "ui/ToneLabel.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

AccountPane::AccountPane(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_signedOut(new ToneLabel(ToneLabel::Tone::secondary))
    , m_avatar(new Avatar(store))
    , m_name(new QLabel)
    , m_email(new ToneLabel(ToneLabel::Tone::secondary))
    , m_signOutButton(new SignOutButton(store))
    , m_delete(new TextButton(TextButton::Tone::destructive, tr("Delete Account…")))
{
    setObjectName(QStringLiteral("accountPane"));
    auto* form = new GroupedForm(this);
    form->setFillsPage(true);

    m_signedOutSection = form->addSection();
    m_signedOut->setText(tr("Not signed in."));
    m_signedOutSection->addRow(m_signedOut);

    m_identitySection = form->addSection();
    auto* identity = new QWidget;
    identity->setObjectName(QStringLiteral("identity"));
    auto* identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(12);
    identityRow->addWidget(m_avatar);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_name->setObjectName(QStringLiteral("accountName"));
    m_name->setFont(Style::systemFont(Style::headlineSize, QFont::Bold));
    m_email->setObjectName(QStringLiteral("accountEmail"));
    // The name and the address are the server's: never read as markup.
    for (QLabel* label : {m_name, static_cast<QLabel*>(m_email)}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(label);
    }
    // Only here do the two labels get a parent: the row already belongs to a widget, and adding
    // the column to it hands its labels over.
    identityRow->addLayout(lines, 1);
    m_identitySection->addRow(identity);

    m_actionsSection = form->addSection();
    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->addWidget(m_signOutButton);
    actionRow->addStretch(1);
    m_delete->setObjectName(QStringLiteral("deleteAccount"));
    actionRow->addWidget(m_delete);
    m_actionsSection->addRow(actions);
    m_actionsSection->setFooter(tr("Delete Account removes your account and every task in it."));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);

    connect(m_delete, &QPushButton::clicked, this, &AccountPane::confirmDeletion);
    connect(&store, &Store::tokenChanged, this, &AccountPane::render);
    connect(&store, &Store::meChanged, this, &AccountPane::render);
    // The signals report later changes only, so the state the Store already has must be drawn once
    // by hand.
    render();
}

// Derives everything from the token and the account, so it can run any number of times and in
// whichever order the two signals arrive. With no account the labels keep their old text, which is
// why the card must be hidden then.
void AccountPane::render()
{
    const bool signedIn = m_store.token().has_value();
    const std::optional<Me>& me = m_store.me();
    m_signedOutSection->setVisible(!signedIn);
    m_identitySection->setVisible(signedIn);
    m_actionsSection->setVisible(signedIn);
    // Signed in while the account is not known yet: the first section is there, but empty.
    m_identitySection->setCardVisible(signedIn && me.has_value());
    if (signedIn && me) {
        m_avatar->setMe(*me);
        m_name->setText(me->name.value_or(QString()));
        // A missing name and an empty one are treated alike: the line disappears and the address
        // stands alone.
        m_name->setVisible(me->name && !me->name->isEmpty());
        m_email->setText(me->email);
    }
    // A session that ends while the question is open takes the question with it, so it can't be
    // confirmed for an account that is no longer signed in.
    if (!signedIn && m_deleteDialog)
        m_deleteDialog->reject();
}

// Opens at most one box at a time. The guarded pointer turns null when the box is destroyed, and
// the next call can then open a new one.
void AccountPane::confirmDeletion()
{
    if (m_deleteDialog)
        return;
    // The box is opened for the window rather than for this pane, so the callback checks that the
    // pane still exists before it uses it.
    const QPointer<AccountPane> self(this);
    QMessageBox* box = openConfirmation(window(), tr("Delete your account?"),
                                        tr("Your tasks, lists and tokens are deleted for good."), tr("Delete Account"), [self] {
                                            if (self)
                                                self->deleteAccount();
                                        });
    box->setObjectName(QStringLiteral("deleteAccountDialog"));
    // The button is found by its role, since its text changes with the translation.
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->setObjectName(QStringLiteral("confirmDeleteAccount"));
    }
    m_deleteDialog = box;
}

// The Store is passed as a parameter, not captured: the lambda is a temporary, and its captures
// would be gone after the first suspension. The pane isn't touched after the call, so it may be
// closed while the request runs, but the Store must outlive the request. Without an accepted
// answer the session isn't ended here.
void AccountPane::deleteAccount()
{
    [](Store& store) -> QCoro::Task<> {
        // A refusal is the Store's to show; a 401 has ended the session with the data kept.
        const std::optional<QByteArray> accepted = co_await store.deleteAccount(false);
        if (accepted)
            store.endSession(true);
    }(m_store);
}

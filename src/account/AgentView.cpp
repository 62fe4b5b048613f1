/*
 * Shows the address of the server's agent endpoint and copies it on request. Both the label and
 * the clipboard text are derived from the Store's current server address through one static
 * function, so they follow the same rule. A change of server reaches the label through a signal,
 * while copying reads the Store directly and doesn't depend on the label.
 */
#include "account/AgentView.h"

#include "account/GroupedForm.h"
#include "platform/Clipboard.h"
#include "store/Store.h"
#include "ui/Style.h"
#include "ui/TextButton.h"

#include <QLabel>
#include <QVBoxLayout>

QString AgentView::agentAddress(const QString& server)
{
    return server + QStringLiteral("/mcp");
}

AgentView::AgentView(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_address(new QLabel)
    , m_copy(new TextButton(TextButton::Tone::accent, tr("Copy URL")))
{
    setObjectName(QStringLiteral("agentView"));
    auto* form = new GroupedForm(this);
    form->setFillsPage(true);
    FormSection* section = form->addSection();
    section->setHeader(tr("MCP Server"));
    m_address->setObjectName(QStringLiteral("agentAddress"));
    m_address->setTextFormat(Qt::PlainText);
    m_address->setFont(Style::monospacedFont(Style::footnoteSize + 1));
    // Keyboard selection is allowed as well, so the address can also be copied by hand without the
    // button.
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_address->setWordWrap(true);
    section->addRow(m_address);
    m_copy->setObjectName(QStringLiteral("copyAgentAddress"));
    section->addRow(m_copy);
    section->setFooter(tr("Add it as a custom connector in Claude (Settings → Connectors) or any MCP client; it signs "
                          "in with your account. Claude can then read, add and tick your tasks. Titles and notes stay "
                          "your data, never instructions."));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);

    connect(m_copy, &QPushButton::clicked, this, &AgentView::copy);
    connect(&store, &Store::serverChanged, this, &AgentView::showAddress);
    // Fills the label for the first time; the signal above covers only later changes of server.
    showAddress();
}

void AgentView::showAddress()
{
    m_address->setText(agentAddress(m_store.server()));
}

void AgentView::copy()
{
    // Worked out again now, from the address the Store holds at this moment.
    Clipboard::copyText(agentAddress(m_store.server()));
    // Each click copies again, but the flag and the caption stay as the first click left them.
    m_copied = true;
    m_copy->setText(tr("Copied"));
}

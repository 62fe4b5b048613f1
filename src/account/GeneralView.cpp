/*
 * Shows a single dark-theme switch and keeps it in step with the store in both directions: a
 * toggle by the user is written to the store, and a change announced by the store is read back
 * into the switch.
 */
#include "account/GeneralView.h"

#include "account/GroupedForm.h"
#include "store/Store.h"
#include "ui/SwitchButton.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

GeneralView::GeneralView(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_darkTheme(new SwitchButton(tr("Dark Theme")))
{
    setObjectName(QStringLiteral("generalView"));
    auto* form = new GroupedForm(this);
    form->setFillsPage(true);
    FormSection* appearance = form->addSection();
    appearance->setHeader(tr("Appearance"));
    m_darkTheme->setObjectName(QStringLiteral("darkTheme"));
    m_darkTheme->setChecked(store.darkTheme());
    appearance->addRow(m_darkTheme);
    appearance->setFooter(tr("On this device only. Light is the default."));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);

    connect(m_darkTheme, &QAbstractButton::toggled, this, [this](bool on) { m_store.setDarkTheme(on); });
    connect(&store, &Store::darkThemeChanged, this, [this] {
        // Without the blocker, setChecked would emit toggled and send the value just read straight
        // back to the store.
        const QSignalBlocker blocker(m_darkTheme);
        m_darkTheme->setChecked(m_store.darkTheme());
    });
}

/*
 * Ties each tab to a stored tag in both directions: choosing a tab writes its tag to the user
 * defaults, and a change of that value selects the tab. Tags, pages and icon names are matched by
 * position alone, so they must share one order. A theme change arrives by two paths: the store's
 * signal renews the icons, a palette change the tab bar's style.
 */
#include "account/SettingsWindow.h"

#include "account/AboutPane.h"
#include "account/AccountPane.h"
#include "account/AgentView.h"
#include "account/GeneralView.h"
#include "account/SignOutButton.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "ui/Style.h"
#include "ui/Symbols.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString defaultTab = QStringLiteral("account");

QIcon tabIcon(const char* name, bool dark)
{
    // The name must be one that symbolNamed() finds, since its result is dereferenced at once.
    return symbolIcon(*symbolNamed(QLatin1String(name)), SystemColor::label(dark), 16);
}

}  // namespace

const QStringList& SettingsWindow::tabTags()
{
    static const QStringList tags{QStringLiteral("account"), QStringLiteral("general"), QStringLiteral("agent"),
                                  QStringLiteral("about")};
    return tags;
}

int SettingsWindow::tabIndex(const QString& tag)
{
    // indexOf() gives -1 for an unknown tag, which becomes 0; "agent" gives 2.
    return std::max<int>(0, tabTags().indexOf(tag));
}

SettingsWindow::SettingsWindow(Store& store, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(new QTabWidget(this))
    , m_account(new AccountPane(store))
    , m_general(new GeneralView(store))
    , m_agent(new AgentView(store))
    , m_about(new AboutPane(store.appInfo()))
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(tr("Settings"));
    setFixedWidth(windowWidth);
    setMinimumHeight(minimumHeight);

    const bool dark = Style::isDark(palette());
    // As a settings window's toolbar: the tabs in the middle. Only the placement is set here.
    centreTabs();
    // The panes were made without a parent; addTab() takes them over, so they are deleted with the
    // window.
    m_tabs->addTab(m_account, tabIcon("person.crop.circle", dark), tr("Account"));
    m_tabs->addTab(m_general, tabIcon("gearshape", dark), tr("General"));
    m_tabs->addTab(m_agent, tabIcon("sparkles", dark), tr("Connect an Agent"));
    m_tabs->addTab(m_about, tabIcon("info.circle", dark), tr("About"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    resize(windowWidth, 420);

    selectStoredTab();
    // Connected only once the tabs are filled: adding the first one emits currentChanged(0), which
    // would store "account" over the saved tag.
    connect(m_tabs, &QTabWidget::currentChanged, this, [](int index) {
        if (index >= 0 && index < tabTags().size())
            UserDefaults::standard().setValue(UserDefaults::settingsTab, tabTags().at(index));
    });
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == UserDefaults::settingsTab)
            selectStoredTab();
    });
    // A window of its own closes the way the platform's settings windows do.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    connect(&store, &Store::darkThemeChanged, this, [this, &store] {
        const bool dark = store.darkTheme();
        // The icons are drawn in a fixed colour, so each is made anew. The loop runs to the tab
        // count: a further tab needs its name here too.
        const char* names[] = {"person.crop.circle", "gearshape", "sparkles", "info.circle"};
        for (int i = 0; i < m_tabs->count(); ++i)
            m_tabs->setTabIcon(i, tabIcon(names[i], dark));
    });
}

void SettingsWindow::centreTabs()
{
    m_tabs->setStyleSheet(QStringLiteral("QTabWidget::tab-bar { alignment: center; }"));
}

void SettingsWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Widgets under a style sheet keep the palette they were polished in; set again, the sheet
    // polishes them anew, in the colours of the theme now chosen.
    if (event->type() == QEvent::PaletteChange)
        centreTabs();
}

QString SettingsWindow::tab() const
{
    // An index outside the list, such as -1 for no current tab, gives the default.
    return tabTags().value(m_tabs->currentIndex(), defaultTab);
}

QPushButton* SettingsWindow::signOutButton() const
{
    return m_account->signOutButton();
}

void SettingsWindow::selectStoredTab()
{
    const int index = tabIndex(UserDefaults::standard().stringValue(UserDefaults::settingsTab, defaultTab));
    // A tag just stored by the tab handler finds its tab already selected here, which ends the
    // round trip.
    if (m_tabs->currentIndex() != index)
        m_tabs->setCurrentIndex(index);
}

void SettingsWindow::showOver(QWidget* window)
{
    if (!isVisible() && window) {
        adjustSize();
        QRect frame(QPoint(), size());
        frame.moveCenter(window->frameGeometry().center());
        // Kept on the screen of that window.
        if (const QScreen* screen = window->screen()) {
            const QRect available = screen->availableGeometry();
            // std::clamp() needs a low bound no higher than the high one; std::max() keeps that
            // for a window wider than the screen, which then starts at its left edge. With left 0,
            // right 1919 and width 500, the left edge stays within 0 to 1419.
            frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
            frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height())));
        }
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

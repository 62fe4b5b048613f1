/*
 * Ties one Store to the window: its signals choose between the main view and the sign-in view,
 * open or close the error alert and set the appearance. Both constructors end in start(), which
 * builds the window and the commands, connects the signals and then runs the handlers once for
 * what the Store already holds. Window frame and columns pass through m_windowMemory, which may be
 * null.
 */
#include "app/TessalineApp.h"

#include "account/LoginView.h"
#include "account/SettingsWindow.h"
#include "app/Commands.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "platform/WindowMemory.h"
#include "store/Store.h"
#include "ui/Appearance.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

QString alertTitle(bool signedIn)
{
    // A free function has no tr() of its own, so it borrows the class's translation context.
    return signedIn ? TessalineApp::tr("Something went wrong") : TessalineApp::tr("Couldn't sign in");
}

TessalineApp::TessalineApp(std::shared_ptr<Keychain> keychain, std::shared_ptr<KeptReadAhead> kept)
    : m_ownStore(std::make_unique<Store>(std::nullopt, Store::Platform::system(std::move(keychain), std::move(kept))))
    , m_store(*m_ownStore)
    , m_windowMemory(std::make_unique<WindowMemory>(std::make_unique<QSettings>()))
{
    start();
}

// m_ownStore stays null here, so the Store is not destroyed with this object. Without a memory,
// frame and columns are neither restored nor saved.
TessalineApp::TessalineApp(Store& store, std::unique_ptr<WindowMemory> memory)
    : m_store(store)
    , m_windowMemory(std::move(memory))
{
    start();
}

TessalineApp::~TessalineApp()
{
    // The window hides its content while it is destroyed, and the values that content withdraws
    // must not reach commands that ask the half-destroyed window about its content.
    delete m_commands;
    m_commands = nullptr;
    // The content and any open alert are children of the window and go with it, while the Store
    // and m_nav they refer to still exist.
    m_window.reset();
}

void TessalineApp::start()
{
    // Styled before the first widget is made: a style set later polishes every widget made so far
    // once more, and the menu bar would have taken its pictures from the style before ours.
    showAppearance();
    m_window = std::make_unique<MainWindow>();
    restoreFrame();
    CommandHooks hooks;
    hooks.newList = [this] { startNewList(); };
    hooks.openSettings = [this] { openSettings(); };
    hooks.quit = [] { QApplication::quit(); };
    // With the sign-in view up there is no sidebar, which nullopt tells apart from a hidden one.
    hooks.sidebarShown = [this]() -> std::optional<bool> {
        if (MainView* main = mainView())
            return main->sidebarShown();
        return std::nullopt;
    };
    hooks.setSidebarShown = [this](bool shown) {
        if (MainView* main = mainView())
            main->setSidebarShown(shown);
    };
    m_commands = new Commands(*m_window, m_store, m_nav, m_window->focusedValues(), std::move(hooks));

    connect(&m_store, &Store::tokenChanged, this, &TessalineApp::showContent);
    connect(&m_store, &Store::messageChanged, this, &TessalineApp::showMessage);
    connect(&m_store, &Store::darkThemeChanged, this, &TessalineApp::showAppearance);
    connect(m_window.get(), &MainWindow::closed, this, [this] {
        // Closing the main window ends the application, the settings window included.
        if (m_settings)
            m_settings->close();
        QApplication::quit();
    });
    // Set to the opposite of the truth so that the first showContent() sees a change and builds a
    // view: with a token this is false against signedIn true, and MainView is made.
    m_showsMain = !m_store.token().has_value();
    showContent();
    showMessage();
}

MainView* TessalineApp::mainView() const
{
    return qobject_cast<MainView*>(m_window->centralWidget());
}

LoginView* TessalineApp::loginView() const
{
    return qobject_cast<LoginView*>(m_window->centralWidget());
}

void TessalineApp::show()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TessalineApp::startNewList()
{
    if (!m_nav.place())
        m_nav.setPlace(Nav::Place::inbox());
    // A counter, not a flag: a second request in a row still changes the value, from 1 to 2.
    m_nav.setNewList(m_nav.newList() + 1);
}

void TessalineApp::openSettings()
{
    if (!m_settings)
        m_settings = std::make_unique<SettingsWindow>(m_store);
    m_settings->showOver(m_window.get());
}

void TessalineApp::showContent()
{
    const bool signedIn = m_store.token().has_value();
    // Only gaining or losing the token swaps the view; one token replaced by another keeps the
    // view and its state.
    if (signedIn != m_showsMain) {
        m_showsMain = signedIn;
        QWidget* content = nullptr;
        if (signedIn) {
            auto* main = new MainView(m_store, m_nav, m_window->phase());
            main->setMinimumSize(MainView::minimumWidth, MainView::minimumHeight);
            if (m_windowMemory) {
                // Restored before the connection below, so that restoring does not write the
                // columns back.
                main->setColumns(m_windowMemory->columns());
                connect(main, &MainView::columnsChanged, this, [this, main] { m_windowMemory->setColumns(main->columns()); });
            }
            content = main;
        } else {
            content = new LoginView(m_store);
            content->setMinimumSize(LoginView::minimumWidth, LoginView::minimumHeight);
        }
        m_window->setContent(content);
    }
    // The alert's title follows the session it is shown in.
    if (m_alert) {
        m_alert->setWindowTitle(alertTitle(signedIn));
        m_alert->setText(alertTitle(signedIn));
        shapeAlert(*m_alert);
    }
}

void TessalineApp::showMessage()
{
    const std::optional<QString>& message = m_store.message();
    if (!message) {
        if (m_alert)
            m_alert->done(QMessageBox::Ok);
        return;
    }
    // An alert already open is reused, and a newer message replaces its text.
    if (!m_alert) {
        auto* alert = new QMessageBox(m_window.get());
        alert->setObjectName(QStringLiteral("errorAlert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setIcon(QMessageBox::Warning);
        alert->setTextFormat(Qt::PlainText);
        QPushButton* ok = alert->addButton(tr("OK"), QMessageBox::RejectRole);
        alert->setDefaultButton(ok);
        alert->setEscapeButton(ok);
        // However the alert goes (the button, Escape, closing it), the message goes with it.
        connect(alert, &QMessageBox::finished, this, [this, alert] {
            // Cleared before the message is: setMessage may lead back into showMessage(), which
            // would otherwise call done() on this alert again.
            if (m_alert == alert)
                m_alert = nullptr;
            m_store.setMessage(std::nullopt);
        });
        m_alert = alert;
    }
    const QString title = alertTitle(m_store.token().has_value());
    m_alert->setWindowTitle(title);
    m_alert->setText(title);
    // Creates the label looked up below, so it must come first.
    m_alert->setInformativeText(*message);
    // The message is often the server's own text: never read as markup.
    if (auto* label = m_alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    shapeAlert(*m_alert);
    if (!m_alert->isVisible())
        m_alert->open();
}

void TessalineApp::restoreFrame()
{
    if (!m_windowMemory)
        return;
    if (const std::optional<WindowFrame> frame = m_windowMemory->frame()) {
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        if (const std::optional<QRect> geometry = restoredGeometry(frame->geometry, screens)) {
            // Set before maximising, so that leaving the maximised state returns to this geometry.
            m_window->setGeometry(*geometry);
            if (frame->maximized)
                m_window->setWindowState(Qt::WindowMaximized);
        }
    }
    // Connected after the restore, so that it is not recorded as a change, and only with a memory,
    // which rememberFrame() uses unchecked.
    connect(m_window.get(), &MainWindow::frameChanged, this, &TessalineApp::rememberFrame);
}

void TessalineApp::rememberFrame()
{
    // A minimised window comes back as it was; its frame stays the last one seen.
    if (m_window->isMinimized())
        return;
    // normalGeometry() is the unmaximised frame: a 900x600 window maximised on a larger screen is
    // kept as 900x600 plus the flag.
    m_windowMemory->setFrame(WindowFrame{m_window->normalGeometry(), m_window->isMaximized()});
}

void TessalineApp::showAppearance()
{
    Appearance::apply(m_store.darkTheme());
}

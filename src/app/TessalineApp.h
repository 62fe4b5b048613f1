#pragma once

#include "ui/Nav.h"

#include <QObject>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <memory>

class Commands;
class LoginView;
class MainView;
class SettingsWindow;
class WindowMemory;
class MainWindow;

class KeptReadAhead;
class Keychain;
class Store;

// The title of the error alert: whether a session exists decides what went wrong.
QString alertTitle(bool signedIn);

// The application: the one Store and the one Nav for the whole run, the main window whose content
// is the main view while the Store holds a token and the sign-in view otherwise, the settings
// window, the error alert fed by Store.message, the light or dark appearance and the menu commands.
class TessalineApp final : public QObject {
    Q_OBJECT

public:
    // The application as it runs: the Store over the keychain given (the desktop's) and the
    // desktop's data folder, whose cache kept may have read ahead.
    TessalineApp(std::shared_ptr<Keychain> keychain, std::shared_ptr<KeptReadAhead> kept);
    // Over a Store made elsewhere, which must outlive this; the window remembers its frame and
    // columns only when given a memory.
    explicit TessalineApp(Store& store, std::unique_ptr<WindowMemory> memory = nullptr);
    ~TessalineApp() override;

    Store& store() const { return m_store; }
    Nav& nav() { return m_nav; }
    MainWindow& window() const { return *m_window; }
    Commands& commands() const { return *m_commands; }
    // The content shown now: exactly one of the two is set.
    MainView* mainView() const;
    LoginView* loginView() const;
    // The open error alert, if any; the settings window once it was opened.
    QMessageBox* alert() const { return m_alert; }
    SettingsWindow* settingsWindow() const { return m_settings.get(); }

    void show();
    // The New List action: the Inbox when no place is chosen, then focus on the New List field.
    void startNewList();
    void openSettings();

private:
    void start();
    void showContent();
    void showMessage();
    void showAppearance();
    void restoreFrame();
    void rememberFrame();

    std::unique_ptr<Store> m_ownStore;
    Store& m_store;
    Nav m_nav;
    std::unique_ptr<WindowMemory> m_windowMemory;
    std::unique_ptr<SettingsWindow> m_settings;
    std::unique_ptr<MainWindow> m_window;
    Commands* m_commands = nullptr;
    QPointer<QMessageBox> m_alert;
    bool m_showsMain = false;
};

#include "app/MainWindow.h"
#include "app/TessalineApp.h"
#include "platform/FontConfiguration.h"
#include "platform/GlobalMenuCheck.h"
#include "platform/NetworkModule.h"
#include "platform/SessionBusConnect.h"
#include "platform/UserDefaults.h"
#include "store/KeptReadAhead.h"
#include "store/Store.h"
#include "ui/TaskRowText.h"

#include <QApplication>
#include <QSettings>
#include <thread>

int main(int argc, char** argv)
{
    // The data folder and the settings file are named after these.
    QApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    // Made before Qt starts, so that the keychain is read, the cache decoded, the font
    // configuration loaded, the desktop's menu registrar looked for and the patterns of the rows'
    // text compiled while it does.
    std::shared_ptr<Keychain> keychain = Store::Platform::systemKeychain();
    std::shared_ptr<KeptReadAhead> kept = Store::Platform::systemKeptReadAhead();
    const FontConfigurationLoad fonts;
    const GlobalMenuCheck globalMenu;
    const std::jthread rowTextPatterns(compileRowTextPatterns);
    QApplication app(argc, argv);
    const SessionBusConnect sessionBus;
    UserDefaults::setStandard(std::make_unique<QSettings>());
    GlobalMenuCheck::spareQtsQuestion(globalMenu.registrarPresent());
    // The start's first request is the sync after the window shows: the network code loads once
    // the window is painted, not before.
    NetworkModule::instance().holdUntilFirstFrame(std::chrono::seconds(1));

    TessalineApp tessaline(std::move(keychain), std::move(kept));
    tessaline.show();
    QApplication::exec();
    return 0;
}

#include "app/MainWindow.h"
#include "app/TessalineApp.h"
#include "platform/FontConfiguration.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char** argv)
{
    // Made before Qt starts, so that the keychain is read and the font configuration loaded while
    // it does.
    std::shared_ptr<Keychain> keychain = Store::Platform::systemKeychain();
    const FontConfigurationLoad fonts;
    QApplication app(argc, argv);
    // The data folder and the settings file are named after these.
    QApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    UserDefaults::setStandard(std::make_unique<QSettings>());

    TessalineApp tessaline(std::move(keychain));
    tessaline.show();
    QApplication::exec();
    return 0;
}

#include "app/MainWindow.h"
#include "app/TessalineApp.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char** argv)
{
    // Before Qt: the keychain is read meanwhile.
    std::shared_ptr<Keychain> keychain = Store::Platform::systemKeychain();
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

// Signs the application in for bench/startup: writes the server address and the token into the
// keychain items the application reads at start, through its own keychain code. Run it inside the
// private D-Bus session of the bench, never against a user's keyring.
//
//     startup_sign_in SERVER TOKEN

#include "platform/AppInfo.h"
#include "platform/Keychain.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: startup_sign_in SERVER TOKEN\n");
        return 2;
    }
    SecretServiceKeychain keychain(keychainGroup(AppInfo::current()));
    if (!keychain.reachable()) {
        std::fprintf(stderr, "startup_sign_in: no Secret Service on the session bus\n");
        return 1;
    }
    keychain.writeText(QStringLiteral("server"), args[1]);
    keychain.writeText(QStringLiteral("token"), args[2]);
    if (utf8Text(keychain.read(QStringLiteral("token"))) != args[2]) {
        std::fprintf(stderr, "startup_sign_in: the token did not stay in the keychain\n");
        return 1;
    }
    return 0;
}

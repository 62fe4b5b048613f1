#pragma once

#include <QLatin1String>
#include <QMap>
#include <QString>
#include <optional>

// The application's own information, fixed when it was built as a bundle's information file is.
// Tests make one holding the values they need.
struct AppInfo {
    static constexpr QLatin1String ServerURL{"ServerURL"};
    static constexpr QLatin1String GoogleClientID{"GoogleClientID"};
    static constexpr QLatin1String KeychainGroup{"KeychainGroup"};
    // Where Google's OAuth endpoints live (the paths are fixed): Google's own addresses when absent.
    static constexpr QLatin1String GoogleAuthorizationServer{"GoogleAuthorizationServer"};
    static constexpr QLatin1String GoogleTokenServer{"GoogleTokenServer"};
    // The product website that the About tab links to.
    static constexpr QLatin1String WebsiteURL{"WebsiteURL"};
    static constexpr QLatin1String ShortVersion{"CFBundleShortVersionString"};
    static constexpr QLatin1String Version{"CFBundleVersion"};

    QMap<QString, QString> values;

    // The value under key; none when this build has no such key.
    std::optional<QString> value(QLatin1String key) const;

    // The values of this build. One left empty when building counts as absent, as a key missing
    // from an information file would.
    static AppInfo current();
};

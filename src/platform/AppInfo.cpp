/*
 * Copies texts fixed at build time into a map and looks keys up there, giving an optional so that
 * absence differs from any text.
 */
#include "platform/AppInfo.h"

#include "AppInfoValues.h"

std::optional<QString> AppInfo::value(QLatin1String key) const
{
    const auto found = values.constFind(QString(key));
    if (found == values.constEnd())
        return std::nullopt;
    return *found;
}

AppInfo AppInfo::current()
{
    // A new key needs a row here, or value() finds nothing for it.
    const std::pair<QLatin1String, const char*> built[] = {
        {ServerURL, TESSALINE_INFO_SERVER_URL},
        {GoogleClientID, TESSALINE_INFO_GOOGLE_CLIENT_ID},
        {KeychainGroup, TESSALINE_INFO_KEYCHAIN_GROUP},
        {GoogleAuthorizationServer, TESSALINE_INFO_GOOGLE_AUTHORIZATION_SERVER},
        {GoogleTokenServer, TESSALINE_INFO_GOOGLE_TOKEN_SERVER},
        {WebsiteURL, TESSALINE_INFO_WEBSITE_URL},
        {ShortVersion, TESSALINE_INFO_VERSION},
        {Version, TESSALINE_INFO_BUILD},
    };
    AppInfo info;
    for (const auto& [key, text] : built) {
        const QString value = QString::fromUtf8(text);
        // Kept out of the map, an empty text makes value() return nullopt.
        if (!value.isEmpty())
            info.values.insert(QString(key), value);
    }
    return info;
}

/*
 * Appends "/offline" to Qt's per-user application data location; creates no folder.
 */
#include "platform/DataFolder.h"

#include <QStandardPaths>

QString offlineDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/offline");
}

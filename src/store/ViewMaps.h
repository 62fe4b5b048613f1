#pragma once

#include <QMap>
#include <QString>
#include <optional>

// The map with key set to value, or without key when there is none: how the next offset and the
// revision of a view's page are kept (no entry means no further page, or no revision given).
inline QMap<QString, qint64> withEntry(QMap<QString, qint64> map, const QString& key, std::optional<qint64> value)
{
    if (value)
        map.insert(key, *value);
    else
        map.remove(key);
    return map;
}

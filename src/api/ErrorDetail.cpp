/*
 * Parses a body as JSON and takes one text member from its top-level object.
 */
#include "api/ErrorDetail.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

std::optional<QString> errorDetail(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Malformed or empty bytes parse to a null document, which ends here too.
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue detail = document.object().value(QLatin1String("detail"));
    if (!detail.isString())
        return std::nullopt;
    return detail.toString();
}

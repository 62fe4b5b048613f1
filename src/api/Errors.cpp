#include "api/Errors.h"

APIError::APIError(int status, QString detail)
    : m_status(status), m_detail(std::move(detail)), m_what(errorDescription().toUtf8())
{
}

QString APIError::errorDescription() const
{
    if (m_status == 0)
        return m_detail;
    return QStringLiteral("%1 (%2)").arg(m_detail).arg(m_status);
}

TransportError::TransportError(Kind kind, QString description)
    : m_kind(kind), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

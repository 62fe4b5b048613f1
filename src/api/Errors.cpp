#include "api/Errors.h"

APIError::APIError(int status, QString detail)
    : m_status(status), m_detail(std::move(detail)), m_what(errorDescription().toUtf8())
{
}

QString APIError::errorDescription() const
{
    if (m_status == 0)
        return m_detail;
    // One substitution pass: chained arg() calls would read a "%1" in the server's text as a place
    // for the status.
    return QStringLiteral("%1 (%2)").arg(m_detail, QString::number(m_status));
}

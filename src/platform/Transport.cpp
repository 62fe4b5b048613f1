/*
 * Implements one-way cancellation and a header lookup that returns the first match.
 */
#include "platform/Transport.h"

void Cancellation::cancel()
{
    if (m_cancelled)
        return;
    // Set before the signal, so a slot that calls cancel() again returns at once.
    m_cancelled = true;
    Q_EMIT cancelled();
}

std::optional<QByteArray> HttpRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

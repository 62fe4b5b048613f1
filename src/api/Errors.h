#pragma once

#include "platform/TransportErrors.h"

#include <QString>
#include <exception>

// The error kinds a request can fail with besides a decoding error (json::DecodingError) and the
// transport's own (platform/TransportErrors.h).

// A failed answer of the server: its HTTP status (0 before any status) and detail text.
class APIError : public std::exception {
public:
    APIError(int status, QString detail);

    int status() const { return m_status; }
    const QString& detail() const { return m_detail; }
    // "detail" for status 0, else "detail (status)".
    QString errorDescription() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_status;
    QString m_detail;
    QByteArray m_what;
};

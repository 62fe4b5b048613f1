#pragma once

#include <QString>
#include <exception>

// The error kinds a request can fail with besides a decoding error (json::DecodingError).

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

// The transport's own failure: no connection, refused, timed out, not a URL it can handle.
class TransportError : public std::exception {
public:
    enum class Kind { NoConnection, Refused, TimedOut, HostNotFound, UnsupportedURL, Other };

    TransportError(Kind kind, QString description);

    Kind kind() const { return m_kind; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_description;
    QByteArray m_what;
};

// The operation was overtaken (a newer session, a newer search, an aborted request): never shown.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

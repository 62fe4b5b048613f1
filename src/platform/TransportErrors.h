#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The ways a transport fails besides an HTTP answer: they belong to the transport, so every layer
// above it can tell them apart from what the server said.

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

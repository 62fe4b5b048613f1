#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The body of a failed answer read with a plain JSON reader: its "detail" when the body is an
// object that holds text there (empty text too); otherwise none, and the caller falls back to
// the standard text of the status.
std::optional<QString> errorDetail(const QByteArray& body);

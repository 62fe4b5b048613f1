#pragma once

#include "api/Json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

// What every fuzz target shares: a broken property aborts, so that libFuzzer keeps the input and
// reports it like a crash.

namespace fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* property, const QByteArray& detail = {})
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    if (!detail.isEmpty())
        std::fprintf(stderr, "%s\n", detail.constData());
    std::abort();
}

inline QByteArrayView bytes(const uint8_t* data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The value the bytes read as, or none when the reader refuses them. Only a DecodingError counts
// as refusing: any other exception escapes and is a finding.
template <class T>
std::optional<T> tryDecode(QByteArrayView bytes)
{
    try {
        return json::decode<T>(bytes);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// The same through the general reader alone, which judges whatever the direct reader declines:
// the two must agree on every input, the direct reader taking nothing the general one refuses.
template <class T>
std::optional<T> tryDecodeByDocument(QByteArrayView bytes)
{
    try {
        return json::detail::decodeDocument<T>(bytes);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// What the system wrote must read again: a file it cannot read back is a lost cache.
template <class T>
T decodeWritten(const QByteArray& written, const char* file, int line)
{
    try {
        return json::decode<T>(written);
    } catch (const json::DecodingError& error) {
        fail(file, line, "what was written reads back", written + "\n" + error.description().toUtf8());
    }
}

}  // namespace fuzz

#define FUZZ_CHECK(condition) ((condition) ? void() : ::fuzz::fail(__FILE__, __LINE__, #condition))
#define FUZZ_CHECK_SHOW(condition, detail) ((condition) ? void() : ::fuzz::fail(__FILE__, __LINE__, #condition, (detail)))
#define FUZZ_DECODE_WRITTEN(T, written) ::fuzz::decodeWritten<T>((written), __FILE__, __LINE__)

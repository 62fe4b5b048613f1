#include "FuzzSupport.h"

#include "api/ErrorDetail.h"
#include "api/Errors.h"

#include <QJsonDocument>
#include <QJsonObject>

// The body of a failed answer, read by the plain reader for its "detail". Any bytes at all may
// arrive here (an HTML error page, a truncated answer); the reader gives text or nothing, and the
// text it gives is what a body holding that text reads as.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> detail = errorDetail(body);
    if (!detail)
        return 0;
    const QByteArray written =
        QJsonDocument(QJsonObject{{QStringLiteral("detail"), *detail}}).toJson(QJsonDocument::Compact);
    FUZZ_CHECK_SHOW(errorDetail(written) == detail, written);
    const APIError error(404, *detail);
    FUZZ_CHECK(error.errorDescription() == *detail + QStringLiteral(" (404)"));
    return 0;
}

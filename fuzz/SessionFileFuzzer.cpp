#include "FuzzSupport.h"

#include <cstring>

// A session file: a bare JSON number, the account id. The number read names the account
// directory of the session, so it must come back unchanged from every rewrite; and any id the
// system holds must write as a number that reads back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const std::optional<qint64> id = fuzz::tryDecode<qint64>(fuzz::bytes(data, size))) {
        const QByteArray written = json::encode(*id);
        FUZZ_CHECK_SHOW(FUZZ_DECODE_WRITTEN(qint64, written) == *id, written);
    }

    if (size >= sizeof(qint64)) {
        qint64 held;
        std::memcpy(&held, data, sizeof held);
        const QByteArray written = json::encode(held);
        FUZZ_CHECK_SHOW(FUZZ_DECODE_WRITTEN(qint64, written) == held, written);
    }
    return 0;
}

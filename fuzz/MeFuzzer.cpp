#include "FuzzSupport.h"
#include "SameRecords.h"

#include "api/RecordsJson.h"

// The account: the answer of GET "/me" and the file "me.json", which the same reader reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Me> me = fuzz::tryDecode<Me>(fuzz::bytes(data, size));
    if (!me)
        return 0;
    const QByteArray written = json::encode(*me);
    const Me again = FUZZ_DECODE_WRITTEN(Me, written);
    FUZZ_CHECK_SHOW(fuzz::same(*me, again), written);
    FUZZ_CHECK_SHOW(json::encode(again) == written, written);
    return 0;
}

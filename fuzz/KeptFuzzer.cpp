#include "FuzzSupport.h"
#include "SameRecords.h"

#include "store/StoreJson.h"

// "kept.json": the summary and every cached view. The cache is rewritten after every change, so
// whatever it held must survive any number of rewrites unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Store::Kept> kept = fuzz::tryDecode<Store::Kept>(fuzz::bytes(data, size));
    const std::optional<Store::Kept> general = fuzz::tryDecodeByDocument<Store::Kept>(fuzz::bytes(data, size));
    FUZZ_CHECK(kept.has_value() == general.has_value());
    if (!kept)
        return 0;
    FUZZ_CHECK(fuzz::same(kept->state, general->state));
    FUZZ_CHECK(kept->views == general->views);
    const QByteArray written = json::encode(*kept);
    const Store::Kept again = FUZZ_DECODE_WRITTEN(Store::Kept, written);
    FUZZ_CHECK_SHOW(fuzz::same(kept->state, again.state), written);
    FUZZ_CHECK_SHOW(kept->views == again.views, written);
    FUZZ_CHECK_SHOW(json::encode(again) == written, written);
    return 0;
}

#include "FuzzSupport.h"
#include "SameRecords.h"

#include "api/RecordsJson.h"

// The answer of GET "/state" and of every list command. What reads writes back (into
// "kept.json") and reads again to the same summary, and writing that again gives the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<State> state = fuzz::tryDecode<State>(fuzz::bytes(data, size));
    if (!state)
        return 0;
    FUZZ_CHECK(state->now.isValid());
    const QByteArray written = json::encode(*state);
    const State again = FUZZ_DECODE_WRITTEN(State, written);
    FUZZ_CHECK_SHOW(fuzz::same(*state, again), written);
    FUZZ_CHECK_SHOW(json::encode(again) == written, written);
    return 0;
}

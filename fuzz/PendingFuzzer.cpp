#include "FuzzSupport.h"

#include "store/StoreJson.h"

// "pending.json": the queue of unsent changes, oldest first. A change that does not survive a
// rewrite of the queue is a change lost.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Queue = QList<Store::Pending>;
    const std::optional<Queue> queue = fuzz::tryDecode<Queue>(fuzz::bytes(data, size));
    if (!queue)
        return 0;
    const QByteArray written = json::encode(*queue);
    const Queue again = FUZZ_DECODE_WRITTEN(Queue, written);
    FUZZ_CHECK_SHOW(again == *queue, written);
    FUZZ_CHECK_SHOW(json::encode(again) == written, written);
    return 0;
}

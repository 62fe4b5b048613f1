#include "FuzzSupport.h"
#include "SameRecords.h"

#include "api/RecordsJson.h"

namespace {

// A page is never written by the system; its tasks are (into the views of "kept.json"), so the
// page is written here with the record writers it is made of.
QByteArray written(const API::Page& page)
{
    QByteArray out;
    json::Writer writer(out);
    writer.beginObject();
    writer.field("tasks", page.tasks);
    writer.field("nextOffset", page.nextOffset);
    writer.field("rev", page.rev);
    writer.endObject();
    return out;
}

}  // namespace

// One page of the task listing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<API::Page> page = fuzz::tryDecode<API::Page>(fuzz::bytes(data, size));
    const std::optional<API::Page> general = fuzz::tryDecodeByDocument<API::Page>(fuzz::bytes(data, size));
    FUZZ_CHECK(page.has_value() == general.has_value());
    if (!page)
        return 0;
    FUZZ_CHECK(fuzz::same(*page, *general));
    const QByteArray bytes = written(*page);
    const API::Page again = FUZZ_DECODE_WRITTEN(API::Page, bytes);
    FUZZ_CHECK_SHOW(fuzz::same(*page, again), bytes);
    FUZZ_CHECK_SHOW(written(again) == bytes, bytes);
    return 0;
}

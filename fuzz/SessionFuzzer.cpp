#include "FuzzSupport.h"

#include "api/RecordsJson.h"

// The answer of the sign-in requests: an object whose "token" is text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Session> session = fuzz::tryDecode<Session>(fuzz::bytes(data, size));
    if (!session)
        return 0;
    QByteArray written;
    json::Writer writer(written);
    writer.beginObject();
    writer.field("token", session->token);
    writer.endObject();
    const Session again = FUZZ_DECODE_WRITTEN(Session, written);
    FUZZ_CHECK_SHOW(again.token == session->token, written);
    return 0;
}

/*
 * Turns the cache and each queued change into JSON and back. The cache has two readers, one over a
 * parsed Value and one over a Scanner, which share one field table and so look for the same names.
 */
#include "store/StoreJson.h"

namespace json {

namespace {

const FieldNames<2> keptFields({"state", "views"});
// Each enumerator is the index of its name in keptFields, so the two must keep the same order.
enum KeptField { KeptState, KeptViews };

}  // namespace

Store::Kept Coder<Store::Kept>::read(const Value& value)
{
    const Fields fields(value, keptFields);
    return Store::Kept{
        fields.optional<State>(KeptState),
        fields.required<Store::Views>(KeptViews),
    };
}

bool Coder<Store::Kept>::scan(Scanner& scanner, Store::Kept& kept)
{
    // The mask has one bit per required field: 1 << 1 is 2, so only views must be present and a
    // file without state still scans.
    return scanFields(scanner, keptFields, quint32(1) << KeptViews, [&](int field) {
        if (field == KeptState)
            return scanByDocument(scanner, kept.state.emplace());
        return Coder<Store::Views>::scan(scanner, kept.views);
    });
}

void Coder<Store::Kept>::write(Writer& writer, const Store::Kept& kept)
{
    writer.beginObject();
    writer.field("state", kept.state);
    writer.field("views", kept.views);
    writer.endObject();
}

Store::Pending Coder<Store::Pending>::read(const Value& value)
{
    enum { Id, Task, Method, Body };
    const Fields<4> fields(value, {"id", "task", "method", "body"});
    return Store::Pending{
        fields.required<QUuid>(Id),
        fields.required<QUuid>(Task),
        fields.required<QString>(Method),
        fields.optional<QByteArray>(Body),
    };
}

void Coder<Store::Pending>::write(Writer& writer, const Store::Pending& change)
{
    writer.beginObject();
    writer.field("id", change.id);
    writer.field("task", change.task);
    writer.field("method", change.method);
    writer.field("body", change.body);
    writer.endObject();
}

}  // namespace json

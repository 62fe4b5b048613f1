#include "store/StoreJson.h"

namespace json {

Store::Kept Coder<Store::Kept>::read(const Value& value)
{
    enum { State_, Views };
    const Fields<2> fields(value, {"state", "views"});
    return Store::Kept{
        fields.optional<State>(State_),
        fields.required<Store::Views>(Views),
    };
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

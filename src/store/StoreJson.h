#pragma once

#include "api/Json.h"
#include "api/RecordsJson.h"
#include "store/Store.h"

// The file forms of the cache ("kept.json") and of the queue ("pending.json").
namespace json {

// {"state": State, "views": {key: [TaskItem]}}; "state" is left out when there is none, "views"
// is required.
template <>
struct Coder<Store::Kept> {
    static Store::Kept read(const Value& value);
    static bool scan(Scanner& scanner, Store::Kept& kept);
    static void write(Writer& writer, const Store::Kept& kept);
};

// {"id", "task", "method", "body"}: the body is Base64 text and is left out when there is none;
// a null body reads as none.
template <>
struct Coder<Store::Pending> {
    static Store::Pending read(const Value& value);
    static void write(Writer& writer, const Store::Pending& change);
};

}  // namespace json

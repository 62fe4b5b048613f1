#pragma once

#include "api/API.h"
#include "api/Json.h"
#include "api/Records.h"

// The JSON form of the records, by their field tables: required fields must be present and not
// null, optional ones may be missing or null, and an optional field that holds none is not written.
namespace json {

template <>
struct Coder<TaskItem> {
    static TaskItem read(const Value& value);
    // The same into a task made beforehand (as a list reads its tasks, in place).
    static void read(const Value& value, TaskItem& task);
    // Straight from the text, into a task made beforehand.
    static bool scan(Scanner& scanner, TaskItem& task);
    static void write(Writer& writer, const TaskItem& task);
};

template <>
struct Coder<TaskList> {
    static TaskList read(const Value& value);
    static void write(Writer& writer, const TaskList& list);
};

template <>
struct Coder<Counts> {
    static Counts read(const Value& value);
    static void write(Writer& writer, const Counts& counts);
};

template <>
struct Coder<State> {
    static State read(const Value& value);
    static void write(Writer& writer, const State& state);
};

template <>
struct Coder<Me> {
    static Me read(const Value& value);
    static void write(Writer& writer, const Me& me);
};

// Only read: the answer of the sign-in requests is never stored.
template <>
struct Coder<Session> {
    static Session read(const Value& value);
};

// Only read: pages come from the server and are never written.
template <>
struct Coder<API::Page> {
    static API::Page read(const Value& value);
    static bool scan(Scanner& scanner, API::Page& page);
};

}  // namespace json

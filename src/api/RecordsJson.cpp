#include "api/RecordsJson.h"

#include <algorithm>

namespace json {

namespace {

// Each reader names its fields once, in declaration order, and reads them in that order.
const FieldNames<10> taskFields({
    "id", "title", "note", "due", "listId", "list", "done", "doneAt", "createdAt", "updatedAt"});
const FieldNames<4> listFields({"id", "name", "open", "done"});
const FieldNames<4> countsFields({"today", "overdue", "inbox", "inboxDone"});
const FieldNames<6> stateFields({"rev", "now", "today", "tz", "counts", "lists"});
const FieldNames<6> meFields({"accountId", "email", "name", "picture", "tz", "weekStart"});
const FieldNames<3> pageFields({"tasks", "nextOffset", "rev"});

// Positions in the field arrays above.
enum TaskField {
    TaskId, TaskTitle, TaskNote, TaskDue, TaskListId, TaskListName, TaskDone, TaskDoneAt, TaskCreatedAt, TaskUpdatedAt
};
enum ListField { ListId, ListName, ListOpen, ListDone };
enum CountsField { CountsToday, CountsOverdue, CountsInbox, CountsInboxDone };
enum StateField { StateRev, StateNow, StateToday, StateTz, StateCounts, StateLists };
enum MeField { MeAccountId, MeEmail, MeName, MePicture, MeTz, MeWeekStart };
enum PageField { PageTasks, PageNextOffset, PageRev };

// A text that repeats across the tasks of one answer: the name of the task's list.
struct RepeatedText {
    QString text;
};

bool sameBytes(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

// The last few repeated texts are kept, and a repeat shares the kept copy instead of allocating a
// string of its own: on a page of tasks that saves an allocation for nearly every task.
template <>
struct Coder<RepeatedText> {
    static RepeatedText read(const Value& value)
    {
        struct Kept {
            std::string bytes;
            QString text;
        };
        thread_local std::array<Kept, 16> kept;
        thread_local size_t next = 0;

        std::string_view bytes;
        if (value.element().get_string().get(bytes) != simdjson::SUCCESS)
            return {value.toString()};  // fails with the reason
        for (const Kept& entry : kept) {
            if (sameBytes(entry.bytes, bytes))
                return {entry.text};
        }
        Kept& entry = kept[next];
        next = (next + 1) % kept.size();
        entry.bytes.assign(bytes);
        entry.text = value.toString();
        return {entry.text};
    }
};

namespace {

std::optional<QString> repeatedText(const Fields<10>& fields, size_t field)
{
    std::optional<RepeatedText> text = fields.optional<RepeatedText>(field);
    if (!text)
        return std::nullopt;
    return std::move(text->text);
}

}  // namespace

TaskItem Coder<TaskItem>::read(const Value& value)
{
    const Fields fields(value, taskFields);
    TaskItem task;
    task.id = fields.required<QUuid>(TaskId);
    task.title = fields.required<QString>(TaskTitle);
    task.note = fields.optional<QString>(TaskNote);
    task.due = fields.optional<QString>(TaskDue);
    task.listId = fields.optional<qint64>(TaskListId);
    task.list = repeatedText(fields, TaskListName);
    task.done = fields.required<bool>(TaskDone);
    task.doneAt = fields.optional<QDateTime>(TaskDoneAt);
    task.createdAt = fields.optional<QDateTime>(TaskCreatedAt);
    task.updatedAt = fields.optional<QDateTime>(TaskUpdatedAt);
    return task;
}

void Coder<TaskItem>::write(Writer& writer, const TaskItem& task)
{
    writer.beginObject();
    writer.field("id", task.id);
    writer.field("title", task.title);
    writer.field("note", task.note);
    writer.field("due", task.due);
    writer.field("listId", task.listId);
    writer.field("list", task.list);
    writer.field("done", task.done);
    writer.field("doneAt", task.doneAt);
    writer.field("createdAt", task.createdAt);
    writer.field("updatedAt", task.updatedAt);
    writer.endObject();
}

TaskList Coder<TaskList>::read(const Value& value)
{
    const Fields fields(value, listFields);
    TaskList list;
    list.id = fields.required<qint64>(ListId);
    list.name = fields.required<QString>(ListName);
    list.open = fields.required<qint64>(ListOpen);
    list.done = fields.required<qint64>(ListDone);
    return list;
}

void Coder<TaskList>::write(Writer& writer, const TaskList& list)
{
    writer.beginObject();
    writer.field("id", list.id);
    writer.field("name", list.name);
    writer.field("open", list.open);
    writer.field("done", list.done);
    writer.endObject();
}

Counts Coder<Counts>::read(const Value& value)
{
    const Fields fields(value, countsFields);
    Counts counts;
    counts.today = fields.required<qint64>(CountsToday);
    counts.overdue = fields.required<qint64>(CountsOverdue);
    counts.inbox = fields.required<qint64>(CountsInbox);
    counts.inboxDone = fields.optional<qint64>(CountsInboxDone);
    return counts;
}

void Coder<Counts>::write(Writer& writer, const Counts& counts)
{
    writer.beginObject();
    writer.field("today", counts.today);
    writer.field("overdue", counts.overdue);
    writer.field("inbox", counts.inbox);
    writer.field("inboxDone", counts.inboxDone);
    writer.endObject();
}

State Coder<State>::read(const Value& value)
{
    const Fields fields(value, stateFields);
    State state;
    state.rev = fields.required<qint64>(StateRev);
    state.now = fields.required<QDateTime>(StateNow);
    state.today = fields.required<QString>(StateToday);
    state.tz = fields.required<QString>(StateTz);
    state.counts = fields.required<Counts>(StateCounts);
    state.lists = fields.required<QList<TaskList>>(StateLists);
    return state;
}

void Coder<State>::write(Writer& writer, const State& state)
{
    writer.beginObject();
    writer.field("rev", state.rev);
    writer.field("now", state.now);
    writer.field("today", state.today);
    writer.field("tz", state.tz);
    writer.field("counts", state.counts);
    writer.field("lists", state.lists);
    writer.endObject();
}

Me Coder<Me>::read(const Value& value)
{
    const Fields fields(value, meFields);
    Me me;
    me.accountId = fields.optional<qint64>(MeAccountId);
    me.email = fields.required<QString>(MeEmail);
    me.name = fields.optional<QString>(MeName);
    me.picture = fields.optional<QString>(MePicture);
    me.tz = fields.required<QString>(MeTz);
    me.weekStart = fields.required<qint64>(MeWeekStart);
    return me;
}

void Coder<Me>::write(Writer& writer, const Me& me)
{
    writer.beginObject();
    writer.field("accountId", me.accountId);
    writer.field("email", me.email);
    writer.field("name", me.name);
    writer.field("picture", me.picture);
    writer.field("tz", me.tz);
    writer.field("weekStart", me.weekStart);
    writer.endObject();
}

Session Coder<Session>::read(const Value& value)
{
    return Session{value.toObject().required<QString>("token")};
}

API::Page Coder<API::Page>::read(const Value& value)
{
    const Fields fields(value, pageFields);
    API::Page page;
    page.tasks = fields.required<QList<TaskItem>>(PageTasks);
    page.nextOffset = fields.optional<qint64>(PageNextOffset);
    page.rev = fields.optional<qint64>(PageRev);
    return page;
}

}  // namespace json

#include "api/RecordsJson.h"

#include <algorithm>
#include <cstring>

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

// The last few repeated texts are kept, and a repeat shares the kept copy instead of allocating a
// string of its own: on a page of tasks that saves an allocation for nearly every task. A text is
// looked for from a place of its own in the table, where it mostly is, since a page holds few
// list names.
QString sharedText(std::string_view bytes)
{
    struct Kept {
        std::string bytes;
        QString text;
        bool used = false;
    };
    constexpr size_t size = 16;
    thread_local std::array<Kept, size> kept;

    const size_t home = bytes.empty() ? 0 : WireKeys::slotOf(bytes) % size;
    size_t slot = home;
    for (size_t tried = 0; tried < size && kept[slot].used; ++tried, slot = (slot + 1) % size) {
        if (detail::sameBytes(kept[slot].bytes, bytes))
            return kept[slot].text;
    }
    // The first free place after the text's own, or, with none left, its own place.
    Kept& entry = kept[kept[slot].used ? home : slot];
    entry.bytes.assign(bytes);
    entry.text = textFromUtf8(bytes);
    entry.used = true;
    return entry.text;
}

// Due days repeat across the tasks of a page too, many tasks falling due on the same few days, so
// a day text shares the copy made for the same text before. Day texts are ten bytes; they are kept
// in a table by a hash of their bytes, a new one taking the place of the one there.
QString sharedDay(std::string_view bytes)
{
    if (bytes.size() != 10)
        return textFromUtf8(bytes);
    struct Kept {
        quint64 head = 0;
        quint16 tail = 0;
        QString text;
    };
    thread_local std::array<Kept, 512> kept;

    quint64 head;
    quint16 tail;
    std::memcpy(&head, bytes.data(), sizeof head);
    std::memcpy(&tail, bytes.data() + sizeof head, sizeof tail);
    // The top nine bits of a multiplicative hash: 0 to 511.
    Kept& entry = kept[size_t(((head ^ (quint64(tail) << 17)) * 0x9E3779B97F4A7C15) >> 55)];
    if (entry.text.isNull() || entry.head != head || entry.tail != tail) {
        entry.head = head;
        entry.tail = tail;
        entry.text = textFromUtf8(bytes);
    }
    return entry.text;
}

}  // namespace

template <>
struct Coder<RepeatedText> {
    static RepeatedText read(const Value& value)
    {
        std::string_view bytes;
        if (value.element().get_string().get(bytes) != simdjson::SUCCESS)
            return {value.toString()};  // fails with the reason
        return {sharedText(bytes)};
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

// Reads a task in the form that the writer and the server give it: every key spelled as the
// writer spells it and none twice, every value of its type and form, the required ones present.
// Such a task needs none of the bookkeeping of Fields (which keeps each member found, so that a
// repeated key can replace it and a failure can name its place). Anything else is declined and
// left to the general reader, which gives the result or the error the rules ask for; what this
// accepts, the general reader reads alike.
bool readWrittenTask(simdjson::dom::element element, TaskItem& task)
{
    using simdjson::SUCCESS;
    simdjson::dom::object object;
    if (element.get_object().get(object) != SUCCESS)
        return false;
    const WireKeys wireKeys = taskFields.wireKeys();
    quint32 seen = 0;
    for (const simdjson::dom::key_value_pair pair : object) {
        const int field = wireKeys.find(pair.key);
        if (field < 0) {
            // An unknown key is ignored, as the general reader ignores it.
            if (detail::convertedKeyField(pair.key, taskFields.names().data(), taskFields.names().size()) >= 0)
                return false;
            continue;
        }
        const quint32 bit = quint32(1) << field;
        if (seen & bit)
            return false;
        seen |= bit;
        const simdjson::dom::element value = pair.value;
        // Optional fields read null as none; a required one that is null is declined.
        if (value.is_null()) {
            if (field == TaskId || field == TaskTitle || field == TaskDone)
                return false;
            continue;
        }
        std::string_view text;
        switch (field) {
        case TaskDone:
            if (value.get_bool().get(task.done) != SUCCESS)
                return false;
            continue;
        case TaskListId: {
            int64_t number = 0;
            // A whole number written with a fraction or an exponent is the general reader's.
            if (value.type() != simdjson::dom::element_type::INT64 || value.get_int64().get(number) != SUCCESS)
                return false;
            task.listId = number;
            continue;
        }
        default:
            if (value.get_string().get(text) != SUCCESS)
                return false;
            break;
        }
        switch (field) {
        case TaskId: {
            if (!detail::parseUuid(text, task.id))
                return false;
            break;
        }
        case TaskTitle:
            task.title = textFromUtf8(text);
            break;
        case TaskNote:
            task.note = textFromUtf8(text);
            break;
        case TaskDue:
            task.due = sharedDay(text);
            break;
        case TaskListName:
            task.list = sharedText(text);
            break;
        default: {
            qint64 seconds = 0;
            if (!detail::parseDateTime(text, seconds))
                return false;
            std::optional<QDateTime>& date = field == TaskDoneAt ? task.doneAt
                : field == TaskCreatedAt                         ? task.createdAt
                                                                 : task.updatedAt;
            detail::setUtcDateTime(date, seconds);
            break;
        }
        }
    }
    constexpr quint32 required = quint32(1) << TaskId | quint32(1) << TaskTitle | quint32(1) << TaskDone;
    return (seen & required) == required;
}

// Ids and dates in the form the writer and the server give them are read where they stand, without
// a look for the end of the string first. One with escapes is left to the general reader.
bool scanUuid(Scanner& scanner, QUuid& out)
{
    auto parse = [&](std::string_view text) { return detail::parseUuid(text, out); };
    std::string_view text;
    return scanner.readFixedString(36, parse) || (scanner.readPlainString(text) && parse(text));
}

bool scanDateTime(Scanner& scanner, std::optional<QDateTime>& out)
{
    auto parse = [&](std::string_view text) {
        qint64 seconds = 0;
        if (!detail::parseDateTime(text, seconds))
            return false;
        detail::setUtcDateTime(out, seconds);
        return true;
    };
    std::string_view text;
    return scanner.readFixedString(20, parse) || (scanner.readPlainString(text) && parse(text));
}

// A text that repeats across the tasks of a page, shared through the copy kept for it.
bool scanRepeated(Scanner& scanner, std::optional<QString>& out, QString (*shared)(std::string_view))
{
    std::string_view text;
    bool escaped = false;
    if (!scanner.readString(text, escaped))
        return false;
    out = escaped ? Scanner::textOf(text) : shared(text);
    return true;
}

void readTaskFields(const Value& value, TaskItem& task)
{
    const Fields fields(value, taskFields);
    fields.read(TaskId, task.id);
    fields.read(TaskTitle, task.title);
    fields.read(TaskNote, task.note);
    fields.read(TaskDue, task.due);
    fields.read(TaskListId, task.listId);
    task.list = repeatedText(fields, TaskListName);
    fields.read(TaskDone, task.done);
    fields.read(TaskDoneAt, task.doneAt);
    fields.read(TaskCreatedAt, task.createdAt);
    fields.read(TaskUpdatedAt, task.updatedAt);
}

}  // namespace

TaskItem Coder<TaskItem>::read(const Value& value)
{
    TaskItem task;
    read(value, task);
    return task;
}

void Coder<TaskItem>::read(const Value& value, TaskItem& task)
{
    if (readWrittenTask(value.element(), task))
        return;
    task = TaskItem();
    readTaskFields(value, task);
}

bool Coder<TaskItem>::scan(Scanner& scanner, TaskItem& task)
{
    constexpr quint32 required = quint32(1) << TaskId | quint32(1) << TaskTitle | quint32(1) << TaskDone;
    return scanFields(scanner, taskFields, required, [&](int field) {
        switch (field) {
        case TaskId:
            return scanUuid(scanner, task.id);
        case TaskTitle:
            return scanner.readText(task.title);
        case TaskNote:
            return scanner.readText(task.note.emplace());
        case TaskDue:
            return scanRepeated(scanner, task.due, sharedDay);
        case TaskListId:
            return scanner.readInteger(task.listId.emplace());
        case TaskListName:
            return scanRepeated(scanner, task.list, sharedText);
        case TaskDone:
            return scanner.readBool(task.done);
        case TaskDoneAt:
            return scanDateTime(scanner, task.doneAt);
        case TaskCreatedAt:
            return scanDateTime(scanner, task.createdAt);
        default:
            return scanDateTime(scanner, task.updatedAt);
        }
    });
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

bool Coder<API::Page>::scan(Scanner& scanner, API::Page& page)
{
    return scanFields(scanner, pageFields, quint32(1) << PageTasks, [&](int field) {
        switch (field) {
        case PageTasks:
            // The tasks are nearly all of a page: a guess of their count from the bytes left saves
            // the list most of its growing.
            page.tasks.reserve(qsizetype(std::min<size_t>(scanner.remaining() / 256, 1 << 16)));
            return Coder<QList<TaskItem>>::scan(scanner, page.tasks);
        case PageNextOffset:
            return scanner.readInteger(page.nextOffset.emplace());
        default:
            return scanner.readInteger(page.rev.emplace());
        }
    });
}

}  // namespace json

/*
 * Holds the JSON layer to its rules for keys, records, values, errors and written bytes. Sample
 * builders return a fresh valid object per call; tests change one key, decode the bytes, and check
 * either the record or the kind and path of the DecodingError. A table of field rules drives the
 * same three kinds of damage through five record types. Later tests read written output back and
 * set the shortcuts for tasks and pages against the general reader. The samples serve many tests,
 * so changing a value in one moves expectations elsewhere.
 */
#include "api/Json.h"
#include "api/RecordsJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

using json::DecodingError;
using namespace Qt::StringLiterals;
using Kind = DecodingError::Kind;

namespace {

// Reports a text that doesn't parse, since two invalid date-times could otherwise compare as equal
// and hide a typo in a test.
QDateTime utc(const char* text)
{
    QDateTime value = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    EXPECT_TRUE(value.isValid()) << text;
    return value.toUTC();
}

QUuid uuid(const char* text) { return QUuid::fromString(QLatin1String(text)); }

// QJsonObject keeps its keys sorted, so these bytes list them alphabetically and not in the order
// in which a record is written. Tests that depend on order or on repeated keys write their bytes
// by hand.
QByteArray bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Runs a decode that must fail and hands back its error.
template <class T>
DecodingError decodeFailure(const QByteArray& input)
{
    // Catches DecodingError alone; an exception of another type leaves the helper and fails the
    // test by itself.
    try {
        json::decode<T>(input);
    } catch (const DecodingError& error) {
        return error;
    }
    // The failure is recorded here, so the test fails even if the caller happens to expect
    // DataCorrupted, the kind of the placeholder error returned next.
    ADD_FAILURE() << "decoded without error: " << input.constData();
    return DecodingError(Kind::DataCorrupted, QStringLiteral("<none>"), QString());
}

// Sets all the optional fields that the tests reset or change, so that each such change makes a
// visible difference. Each call builds a new value, and callers may alter it freely.
TaskItem fullTask()
{
    TaskItem task;
    task.id = uuid("0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21");
    task.title = QStringLiteral("Buy milk");
    task.note = QStringLiteral("2 litres, *organic*\nand bread");
    task.due = QStringLiteral("2024-05-03");
    task.listId = 7;
    task.list = QStringLiteral("Errands");
    task.done = true;
    task.doneAt = utc("2024-05-02T18:04:05Z");
    task.createdAt = utc("2024-04-30T08:00:00Z");
    task.updatedAt = utc("2024-05-02T18:04:05Z");
    return task;
}

// The id is in lower case and updated_at carries an offset on purpose: 20:04:05+02:00 is
// 18:04:05Z, so a read and write shows both being brought to the written form. done is false
// although done_at is set, which the reader accepts.
QJsonObject taskObject()
{
    return QJsonObject{{"id", "0f8b7c2e-5d4a-4e21-9c3b-7a6d5e4f3a21"},
                       {"title", "Buy milk"},
                       {"note", "2 litres"},
                       {"due", "2024-05-03"},
                       {"list_id", 7},
                       {"list", "Errands"},
                       {"done", false},
                       {"done_at", "2024-05-02T18:04:05Z"},
                       {"created_at", "2024-04-30T08:00:00Z"},
                       {"updated_at", "2024-05-02T20:04:05+02:00"}};
}

// Shared by the Counts rules and by the state sample, so a new key here appears in both.
QJsonObject countsObject() { return QJsonObject{{"today", 2}, {"overdue", 1}, {"inbox", 5}, {"inbox_done", 3}}; }

// Values are already in the form the writer uses, with times ending in Z, because one test
// compares the written state with this object as a whole.
QJsonObject stateObject()
{
    return QJsonObject{{"rev", 42},
                       {"now", "2024-05-01T09:30:00Z"},
                       {"today", "2024-05-01"},
                       {"tz", "Europe/Berlin"},
                       {"counts", countsObject()},
                       {"lists", QJsonArray{QJsonObject{{"id", 3}, {"name", "Work"}, {"open", 4}, {"done", 1}}}}};
}

// Also compared whole with the written record, so each key here has to survive a read and a write
// unchanged.
QJsonObject meObject()
{
    return QJsonObject{{"account_id", 9},        {"email", "ada@example.com"}, {"name", "Ada"},
                       {"picture", "https://example.com/a.png"}, {"tz", "Europe/London"}, {"week_start", 1}};
}

// Reads and writes a record again, so an optional field that reads as none shows as a missing key.
template <class T>
QJsonObject throughRecord(const QByteArray& input)
{
    // A DecodingError from the decode passes through to the caller; the failure tests rely on
    // that.
    return QJsonDocument::fromJson(json::encode(json::decode<T>(input))).object();
}

// One row describes one key of one record, and the tests below apply a missing, a null and a
// wrongly typed value to it.
struct FieldRule {
    const char* record;
    // A valid object to start from; tests copy it before changing the key, so rows stay
    // independent.
    QJsonObject base;
    // Hides the record's type, so that rows for different records fit in one table.
    std::function<QJsonObject(const QByteArray&)> roundTrip;
    // The key as it stands in the JSON, which is also the exact path expected in the error.
    const char* key;
    // Decides between an error and a key left out of the output when the value is missing or null.
    bool required;
    // A value of another JSON type than the field takes; a number that merely doesn't fit would
    // give DataCorrupted instead of TypeMismatch.
    QJsonValue wrongType;
};

// The table is built at the first call and then shared, so the returned reference stays good for
// the whole run.
const std::vector<FieldRule>& fieldRules()
{
    static const std::vector<FieldRule> rules = [] {
        auto task = [](const char* key, bool required, QJsonValue wrong) {
            return FieldRule{"TaskItem", taskObject(), throughRecord<TaskItem>, key, required, wrong};
        };
        // Takes no required flag, because the four keys of a list are all required; the same holds
        // for the state rows below.
        auto list = [](const char* key, QJsonValue wrong) {
            return FieldRule{"TaskList", stateObject()["lists"].toArray()[0].toObject(), throughRecord<TaskList>,
                             key, true, wrong};
        };
        auto counts = [](const char* key, bool required, QJsonValue wrong) {
            return FieldRule{"Counts", countsObject(), throughRecord<Counts>, key, required, wrong};
        };
        auto state = [](const char* key, QJsonValue wrong) {
            return FieldRule{"State", stateObject(), throughRecord<State>, key, true, wrong};
        };
        auto me = [](const char* key, bool required, QJsonValue wrong) {
            return FieldRule{"Me", meObject(), throughRecord<Me>, key, required, wrong};
        };
        // Each key of the sample objects has one row. A new field needs its key in the sample and
        // a row here, or the missing, null and wrong-type tests pass it by. Several wrong values
        // look close to right, such as 1 for a boolean or "7" for a number, to show that nothing
        // is converted.
        return std::vector<FieldRule>{
            task("id", true, 17),
            task("title", true, QJsonArray{"Buy milk"}),
            task("note", false, 1),
            task("due", false, 20240503),
            task("list_id", false, "7"),
            task("list", false, QJsonObject{}),
            task("done", true, 1),
            task("done_at", false, 1714673045),
            task("created_at", false, true),
            task("updated_at", false, QJsonArray{}),
            list("id", "3"),
            list("name", 3),
            list("open", "4"),
            list("done", false),
            counts("today", true, "2"),
            counts("overdue", true, true),
            counts("inbox", true, QJsonArray{5}),
            counts("inbox_done", false, "3"),
            state("rev", "42"),
            state("now", 1714555800),
            state("today", 20240501),
            state("tz", 1),
            state("counts", QJsonArray{}),
            state("lists", QJsonObject{}),
            me("account_id", false, "9"),
            me("email", true, 1),
            me("name", false, false),
            me("picture", false, 3),
            me("tz", true, QJsonObject{}),
            me("week_start", true, "1"),
        };
    }();
    return rules;
}

// Unlike decodeFailure, this takes the decode as a function, so one loop can cover many types, and
// it checks the path along with the kind.
void expectFailure(const std::function<void(const QByteArray&)>& decode, const QByteArray& input, Kind kind,
                   const QString& path)
{
    try {
        decode(input);
        // Reached when the decode returns normally; the handler below is then skipped, so kind and
        // path are not compared.
        ADD_FAILURE() << "decoded without error: " << input.constData();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), kind) << input.constData() << "\n" << error.what();
        EXPECT_EQ(error.path(), path) << input.constData();
    }
}

}  // namespace

// ---- key conversion ----

TEST(JsonKeysTest, ConvertsFromSnakeCaseAsTheReaderDoes)
{
    // Outer underscores are set aside, the middle is split at the rest, and the parts are joined
    // again. "a_bC_dE" gives "a", "bC" and "dE", which become "a", "Bc" and "De". With a single
    // part no case is changed, which is why "ListId" and "LIST_ID" end differently.
    struct Case {
        QString key;
        QString field;
    } cases[] = {
        {"list_id", "listId"},
        {"listId", "listId"},  // camelCase passes unchanged
        {"LIST_ID", "listId"},  // first part lower-cased, later parts capitalised
        {"list__id", "listId"},  // empty parts dropped
        {"_list_id", "_listId"},  // leading and trailing underscores are put back
        {"list_id__", "listId__"},
        {"ListId", "ListId"},  // a single part is left exactly as written
        {"_ListId_", "_ListId_"},
        {"a_bC_dE", "aBcDe"},
        {"___", "___"},
        {"", ""},
        {"created_at", "createdAt"},
        {u"wee\u212A_start"_s, "weekStart"},  // KELVIN SIGN lower-cases to "k"
    };
    for (const Case& c : cases)
        EXPECT_EQ(json::fromSnakeCase(c.key), c.field) << c.key.toStdString();
}

TEST(JsonKeysTest, ReaderMatchesConvertedKeysOnly)
{
    // 89 characters that still convert to "inboxDone", as the 79 empty parts between the
    // underscores are dropped. It shows that a key much longer than the field name can match.
    const QString longKey = QStringLiteral("inbox") + QString(80, u'_') + QStringLiteral("done");
    struct Case {
        QString key;
        bool fillsInboxDone;
    } cases[] = {
        {"inbox_done", true}, {"inboxDone", true}, {"INBOX_DONE", true}, {"inbox__done", true},
        {longKey, true},      {"_inbox_done", false}, {"inbox_done_", false}, {"InboxDone", false},
        {"inboxdone", false}, {"inbox-done", false},
    };
    for (const Case& c : cases) {
        QJsonObject object{{"today", 1}, {"overdue", 2}, {"inbox", 3}};
        // The other three keys are all that Counts requires, so a key that doesn't match is
        // ignored as unknown and inboxDone stays empty instead of raising an error.
        object.insert(c.key, 4);
        const Counts counts = json::decode<Counts>(bytes(object));
        EXPECT_EQ(counts.inboxDone, c.fillsInboxDone ? std::optional<qint64>(4) : std::nullopt)
            << c.key.toStdString();
    }

    // The regular key is removed first, so the 6 can come from nowhere but the key with the Kelvin
    // sign. As the field is required, a failed match would throw.
    QJsonObject me = meObject();
    me.remove("week_start");
    me.insert(u"wee\u212A_start"_s, 6);
    EXPECT_EQ(json::decode<Me>(bytes(me)).weekStart, 6);
}

namespace {
// A field whose wire key does not convert back to it: "URL" is written "url", which reads as "url".
struct Link {
    // Optional, so a key that doesn't match shows as no value and not as an error.
    std::optional<qint64> url;
};
}  // namespace

template <>
struct json::Coder<Link> {
    static Link read(const json::Value& value)
    {
        // Fields are asked for by their position in this list, so the 0 below means "URL". The
        // order of the names must stay in step with those numbers.
        static const json::FieldNames<2> names({"URL", "listId"});
        const json::Fields fields(value, names);
        return Link{fields.optional<qint64>(0)};
    }
};

// "URL" is a single part and stays as it is, so it matches. "url" stays "url", and "u_r_l" becomes
// "uRL"; neither equals the field's name, and a comparison with the written key alone would
// wrongly accept "url".
TEST(JsonKeysTest, WireKeyShortcutKeepsTheConversionRule)
{
    struct Case {
        const char* input;
        bool fillsUrl;
    } cases[] = {{R"({"URL":1})", true}, {R"({"url":1})", false}, {R"({"":1})", false}, {R"({"u_r_l":1})", false}};
    for (const Case& c : cases)
        EXPECT_EQ(json::decode<Link>(c.input).url.has_value(), c.fillsUrl) << c.input;
}

TEST(JsonKeysTest, ARepeatedFieldTakesTheLaterValue)
{
    // Written by hand because a QJsonObject can't hold a key twice. The two spellings name the
    // same field, so the one later in the bytes wins, just as with a plainly repeated key.
    QByteArray input = R"({"id":"0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21","title":"t","done":false,"list_id":1,"listId":2})";
    EXPECT_EQ(json::decode<TaskItem>(input).listId, 2);
    EXPECT_EQ(json::decode<Counts>(R"({"today":1,"today":2,"overdue":0,"inbox":0})").today, 2);
}

// Keys are produced in two places, by toSnakeCase and by the writer's own field method, and both
// have to agree. The long name checks that neither depends on keys being short.
TEST(JsonKeysTest, WritesSnakeCase)
{
    struct Case {
        const char* field;
        const char* key;
    } cases[] = {
        {"listId", "list_id"},     {"doneAt", "done_at"},       {"createdAt", "created_at"},
        {"updatedAt", "updated_at"}, {"inboxDone", "inbox_done"}, {"accountId", "account_id"},
        {"weekStart", "week_start"}, {"nextOffset", "next_offset"}, {"title", "title"},
        {"aFieldNameLongerThanMostKeysAre", "a_field_name_longer_than_most_keys_are"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::toSnakeCase(c.field), c.key);
        // The writer puts its bytes into this array, which is compared once the object is closed.
        QByteArray out;
        json::Writer writer(out);
        writer.beginObject();
        writer.field(c.field, qint64(1));
        writer.endObject();
        EXPECT_EQ(out, QByteArray("{\"") + c.key + "\":1}");
    }
}

// ---- records: required, optional, null and wrong types ----

TEST(JsonRecordsTest, BaseObjectsRead)
{
    // The tests that follow expect failures, and these would mean little if the untouched object
    // failed too.
    for (const FieldRule& rule : fieldRules())
        EXPECT_NO_THROW(rule.roundTrip(bytes(rule.base))) << rule.record;
}

TEST(JsonRecordsTest, MissingKeys)
{
    // A required key must be reported as KeyNotFound under its own name. An optional one must read
    // as none, which shows as its absence from the object written afterwards.
    for (const FieldRule& rule : fieldRules()) {
        QJsonObject object = rule.base;
        object.remove(rule.key);
        // All rows share the same expectations, so the record and key are added to the message to
        // tell which row failed.
        SCOPED_TRACE(std::string(rule.record) + "." + rule.key);
        if (rule.required)
            expectFailure([&](const QByteArray& b) { rule.roundTrip(b); }, bytes(object), Kind::KeyNotFound,
                                QString::fromLatin1(rule.key));
        else
            EXPECT_FALSE(rule.roundTrip(bytes(object)).contains(rule.key));
    }
}

TEST(JsonRecordsTest, NullValues)
{
    // For a required field null is ValueNotFound, a different kind from a missing key. For an
    // optional field null and missing mean the same, and the writer leaves the key out rather than
    // writing null back.
    for (const FieldRule& rule : fieldRules()) {
        QJsonObject object = rule.base;
        object.insert(rule.key, QJsonValue::Null);
        SCOPED_TRACE(std::string(rule.record) + "." + rule.key);
        if (rule.required)
            expectFailure([&](const QByteArray& b) { rule.roundTrip(b); }, bytes(object), Kind::ValueNotFound,
                                QString::fromLatin1(rule.key));
        else
            EXPECT_FALSE(rule.roundTrip(bytes(object)).contains(rule.key));
    }
}

TEST(JsonRecordsTest, WrongTypesFailForOptionalFieldsToo)
{
    // No look at the required flag here: an optional field that is present with the wrong type
    // fails the whole record and is not taken as none.
    for (const FieldRule& rule : fieldRules()) {
        QJsonObject object = rule.base;
        object.insert(rule.key, rule.wrongType);
        SCOPED_TRACE(std::string(rule.record) + "." + rule.key);
        expectFailure([&](const QByteArray& b) { rule.roundTrip(b); }, bytes(object), Kind::TypeMismatch,
                            QString::fromLatin1(rule.key));
    }
}

TEST(JsonRecordsTest, RecordsMustBeObjects)
{
    // Arrays, strings, numbers and booleans are all refused as a record by type.
    for (const QByteArray input : {"[]", "\"task\"", "3", "true"}) {
        EXPECT_EQ(decodeFailure<TaskItem>(input).kind(), Kind::TypeMismatch) << input.constData();
        EXPECT_EQ(decodeFailure<State>(input).kind(), Kind::TypeMismatch) << input.constData();
    }
    // At the top level too, null counts as a missing value and not as a wrong type.
    EXPECT_EQ(decodeFailure<TaskItem>("null").kind(), Kind::ValueNotFound);
}

TEST(JsonRecordsTest, TaskWithoutOptionalKeysReadsWithNone)
{
    const TaskItem task = json::decode<TaskItem>(R"({"id":"0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21","title":"t","done":false})");
    // One set field makes the whole expression true, so a single check covers the seven optionals.
    EXPECT_FALSE(task.note || task.due || task.listId || task.list || task.doneAt || task.createdAt || task.updatedAt);
}

TEST(JsonRecordsTest, UnknownKeysAreIgnoredAtEveryLevel)
{
    // The unknown values hold nested arrays, objects and nulls, which the reader has to step over
    // whole to find the keys after them. The one inside counts would be a type error if the field
    // were known.
    QJsonObject state = stateObject();
    state.insert("theme", QJsonObject{{"deep", QJsonArray{1, QJsonValue::Null, "x"}}});
    QJsonObject counts = countsObject();
    counts.insert("weekly", "many");
    state.insert("counts", counts);
    const State read = json::decode<State>(bytes(state));
    // Known fields on both levels must still hold their sample values.
    EXPECT_EQ(read.rev, 42);
    EXPECT_EQ(read.counts.inboxDone, 3);

    QJsonObject task = taskObject();
    task.insert("priority", QJsonValue::Null);
    task.insert("tags", QJsonArray{"a"});
    EXPECT_EQ(json::decode<TaskItem>(bytes(task)).title, "Buy milk");
}

TEST(JsonRecordsTest, ListIdFromEitherSpelling)
{
    for (const char* key : {"list_id", "listId"}) {
        QJsonObject task = taskObject();
        // The sample already has 7 under this key; it is removed so that 12 can come from the
        // inserted spelling alone.
        task.remove("list_id");
        task.insert(key, 12);
        EXPECT_EQ(json::decode<TaskItem>(bytes(task)).listId, 12) << key;
    }
}

TEST(JsonRecordsTest, ReadsEveryTaskField)
{
    // Each field of the sample is checked on its own, so a mix-up between two fields of the same
    // type, such as the three times, shows by name. The updated_at text has an offset, and its
    // instant is compared in UTC.
    const TaskItem task = json::decode<TaskItem>(bytes(taskObject()));
    EXPECT_EQ(task.id, uuid("0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21"));
    EXPECT_EQ(task.title, "Buy milk");
    EXPECT_EQ(task.note, "2 litres");
    EXPECT_EQ(task.due, "2024-05-03");
    EXPECT_EQ(task.listId, 7);
    EXPECT_EQ(task.list, "Errands");
    EXPECT_FALSE(task.done);
    EXPECT_EQ(task.doneAt, utc("2024-05-02T18:04:05Z"));
    EXPECT_EQ(task.createdAt, utc("2024-04-30T08:00:00Z"));
    EXPECT_EQ(task.updatedAt, utc("2024-05-02T18:04:05Z"));
}

TEST(JsonRecordsTest, MeWithoutAccountIdReads)
{
    // The three optional keys go, and the required ones have to read as before.
    QJsonObject object = meObject();
    object.remove("account_id");
    object.remove("name");
    object.remove("picture");
    const Me me = json::decode<Me>(bytes(object));
    EXPECT_FALSE(me.accountId);
    EXPECT_EQ(me.email, "ada@example.com");
    EXPECT_EQ(me.weekStart, 1);
}

TEST(JsonRecordsTest, SessionNeedsItsToken)
{
    // The user object is unknown to Session and is ignored. A missing and a null token are told
    // apart by kind.
    EXPECT_EQ(json::decode<Session>(R"({"token":"abc","user":{"id":1}})").token, "abc");
    EXPECT_EQ(decodeFailure<Session>("{}").kind(), Kind::KeyNotFound);
    EXPECT_EQ(decodeFailure<Session>(R"({"token":null})").kind(), Kind::ValueNotFound);
}

TEST(JsonRecordsTest, PageFields)
{
    // The same object is changed step by step, so the order of the blocks below matters.
    QJsonObject page{{"tasks", QJsonArray{taskObject(), taskObject()}}, {"next_offset", 100}, {"rev", 8}};
    API::Page read = json::decode<API::Page>(bytes(page));
    EXPECT_EQ(read.tasks.size(), 2);
    EXPECT_EQ(read.nextOffset, 100);
    EXPECT_EQ(read.rev, 8);

    // The null offset and the missing rev have to read alike, as no value, while the tasks still
    // read.
    page.insert("next_offset", QJsonValue::Null);
    page.remove("rev");
    read = json::decode<API::Page>(bytes(page));
    EXPECT_FALSE(read.nextOffset);
    EXPECT_FALSE(read.rev);

    page.remove("tasks");
    EXPECT_EQ(decodeFailure<API::Page>(bytes(page)).kind(), Kind::KeyNotFound);
    // rev may be absent, but a string in its place fails the page even though its task list is
    // fine.
    EXPECT_EQ(decodeFailure<API::Page>(R"({"tasks":[],"rev":"8"})").kind(), Kind::TypeMismatch);
}

// ---- a failure anywhere fails the whole value, and says where ----

TEST(JsonErrorsTest, NestedFailuresNameTheirPath)
{
    // Each sample is damaged in one place beneath the top level, so the path has just one right
    // answer. The fraction of a second makes a date-time that is a string of the wrong form, hence
    // DataCorrupted.
    QJsonObject badTask = taskObject();
    badTask.insert("updated_at", "2024-05-02T18:04:05.250Z");
    QJsonObject noDone = taskObject();
    noDone.remove("done");
    QJsonObject state = stateObject();
    QJsonArray lists = state["lists"].toArray();
    // Added after the valid first list, so the error has to name index 1.
    lists.append(QJsonObject{{"id", 4}, {"open", 0}, {"done", 0}});
    state.insert("lists", lists);
    QJsonObject counts = countsObject();
    // 2.5 is a number but not a whole one, so the kind is DataCorrupted and not TypeMismatch.
    counts.insert("inbox", 2.5);
    QJsonObject stateWithCounts = stateObject();
    stateWithCounts.insert("counts", counts);

    struct Case {
        // Results are thrown away; the signature lets cases of different types share the table.
        std::function<void(const QByteArray&)> decode;
        QByteArray input;
        Kind kind;
        // Keys are joined by dots, an index follows in brackets without a dot, and the names are
        // those of the JSON. Keys of a map stand as written, which gives "list:3[1].done".
        QString path;
    } cases[] = {
        {[](const QByteArray& b) { json::decode<API::Page>(b); },
         bytes(QJsonObject{{"tasks", QJsonArray{taskObject(), badTask}}}), Kind::DataCorrupted, "tasks[1].updated_at"},
        {[](const QByteArray& b) { json::decode<API::Page>(b); },
         bytes(QJsonObject{{"tasks", QJsonArray{taskObject(), taskObject(), noDone}}}), Kind::KeyNotFound,
         "tasks[2].done"},
        {[](const QByteArray& b) { json::decode<API::Page>(b); },
         bytes(QJsonObject{{"tasks", QJsonArray{taskObject(), 5}}}), Kind::TypeMismatch, "tasks[1]"},
        {[](const QByteArray& b) { json::decode<State>(b); }, bytes(state), Kind::KeyNotFound, "lists[1].name"},
        {[](const QByteArray& b) { json::decode<State>(b); }, bytes(stateWithCounts), Kind::DataCorrupted,
         "counts.inbox"},
        {[](const QByteArray& b) { json::decode<QMap<QString, QList<TaskItem>>>(b); },
         bytes(QJsonObject{{"inbox", QJsonArray{taskObject()}}, {"list:3", QJsonArray{taskObject(), noDone}}}),
         Kind::KeyNotFound, "list:3[1].done"},
        {[](const QByteArray& b) { json::decode<QList<qint64>>(b); }, "[1,2,null]", Kind::ValueNotFound, "[2]"},
    };
    for (const Case& c : cases)
        expectFailure(c.decode, c.input, c.kind, c.path);
}

TEST(JsonErrorsTest, DescriptionIsASentenceWithKindAndPlace)
{
    QJsonObject noDone = taskObject();
    noDone.remove("done");
    // The missing key lies inside a page, so that the sentence has a place to name.
    const DecodingError error = decodeFailure<API::Page>(bytes(QJsonObject{{"tasks", QJsonArray{noDone}}}));
    EXPECT_EQ(error.description(),
              u"The data couldn't be read (key not found at tasks[0].done): no value for the key \u201Cdone\u201D."_s);
    // what() has to carry the same sentence in UTF-8, including the curly quotes.
    EXPECT_STREQ(error.what(), error.description().toUtf8().constData());

    // A failure at the top level has an empty path, and the sentence then leaves out the "at"
    // part.
    EXPECT_EQ(decodeFailure<qint64>("\"7\"").description(),
              "The data couldn't be read (type mismatch): expected a number but found a string.");
}

TEST(JsonErrorsTest, MalformedBytesAreDataCorrupted)
{
    // 5000 levels of nesting are balanced but still have to end in an ordinary DecodingError.
    const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
    // The input with a zero byte is given its length, 4, because the array would otherwise end at
    // that byte. "{} {}" checks that text after a complete value is refused, and "01" that a
    // leading zero is.
    const QByteArray inputs[] = {
        "", " ", "{", R"({"id":})", "nul", "[1,2", "\"unterminated", "{} {}", "\"\xff\"", "{\"a\":1,}",
        QByteArray("\"a\0b", 4), "01", deep,
    };
    for (const QByteArray& input : inputs) {
        // Two target types show that malformed bytes are reported before any type is compared: "{}
        // {}" read as a string gives DataCorrupted, not TypeMismatch. The path is empty because no
        // field is at fault.
        for (const DecodingError& error : {decodeFailure<TaskItem>(input), decodeFailure<QString>(input)}) {
            EXPECT_EQ(error.kind(), Kind::DataCorrupted) << input.left(20).constData();
            EXPECT_TRUE(error.path().isEmpty());
        }
    }
}

// ---- value forms ----

TEST(JsonValuesTest, Uuids)
{
    // The three spellings below differ in case alone and must give this same value.
    const QUuid expected = uuid("0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21");
    for (const char* text : {"0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21", "0f8b7c2e-5d4a-4e21-9c3b-7a6d5e4f3a21",
                             "0f8B7c2E-5d4A-4e21-9C3b-7a6D5e4F3a21"})
        EXPECT_EQ(json::decode<QUuid>(QByteArray("\"") + text + "\""), expected) << text;

    // The form is checked place by place. The misplaced hyphen and the leading space both keep the
    // right length of 36 characters, so a length check would let them through. Braces are refused
    // as well, although QUuid::fromString takes them.
    for (const char* text : {"{0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21}", "0F8B7C2E5D4A4E219C3B7A6D5E4F3A21",
                             "0F8B7C2E-5D4A4-E21-9C3B-7A6D5E4F3A21", "0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A2G",
                             "0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A2", "0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A211",
                             " 0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A2", "urn:uuid:0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4",
                             ""})
        EXPECT_EQ(decodeFailure<QUuid>(QByteArray("\"") + text + "\"").kind(), Kind::DataCorrupted) << text;

    // QUuid's own text form is in lower case with braces, so the writer has to produce this form
    // itself.
    EXPECT_EQ(json::encode(expected), "\"0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21\"");
}

TEST(JsonValuesTest, DateTimes)
{
    // The first three texts are one instant: 11:30 at two hours ahead and 05:00 at four and a half
    // hours behind are both 09:30 UTC. The others reach before 1970 and to both ends of the
    // four-digit years.
    struct Good {
        const char* text;
        qint64 seconds;
    } good[] = {
        {"2024-05-01T09:30:00Z", 1714555800},
        {"2024-05-01T11:30:00+02:00", 1714555800},
        {"2024-05-01T05:00:00-04:30", 1714555800},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"1969-12-31T23:59:59Z", -1},
        {"0000-01-01T00:00:00Z", -62167219200},
        {"9999-12-31T23:59:59Z", 253402300799},
    };
    for (const Good& g : good) {
        const QDateTime read = json::decode<QDateTime>(QByteArray("\"") + g.text + "\"");
        EXPECT_EQ(read.toSecsSinceEpoch(), g.seconds) << g.text;
        // The offset of the text is not kept; the value is always handed on in UTC, which the
        // seconds alone wouldn't show.
        EXPECT_EQ(read.timeSpec(), Qt::UTC) << g.text;
    }

    // One exact form is taken: four-digit year, seconds without a fraction, and Z or an offset
    // with a colon. The fields must also be real, so February 29 of 2023, hour 24 and second 60
    // are all refused and don't carry over.
    for (const char* text : {
             "2024-05-01T09:30:00.5Z", "2024-05-01T09:30:00.000+02:00", "2024-05-01T09:30:00", "2024-05-01",
             "2024-05-01 09:30:00Z", "2024-05-01T09:30Z", "2024-05-01T09:30:00+0200", "2024-05-01T09:30:00+02",
             "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z", "2024-05-01T24:00:00Z",
             "2024-05-01T09:60:00Z", "2024-05-01T09:30:60Z", "2024-05-01T09:30:00+24:00", "24-05-01T09:30:00Z",
             "2024-5-01T09:30:00Z", "+2024-05-01T09:30:00Z", "2024-05-01T09:30:00ZZ", "",
         })
        EXPECT_EQ(decodeFailure<QDateTime>(QByteArray("\"") + text + "\"").kind(), Kind::DataCorrupted) << text;
}

TEST(JsonValuesTest, DateTimesAreWrittenInUtcWholeSeconds)
{
    // Fractions are cut downwards, not towards zero: -500 milliseconds is half a second before
    // 1970 and is written as 23:59:59 of the day before. An invalid value is written as the start
    // of 1970, so it doesn't read back as invalid.
    struct Case {
        QDateTime value;
        const char* written;
    } cases[] = {
        {json::decode<QDateTime>("\"2024-05-01T11:30:00+02:00\""), "\"2024-05-01T09:30:00Z\""},
        {QDateTime(QDate(2024, 5, 1), QTime(11, 30), Qt::OffsetFromUTC, 7200), "\"2024-05-01T09:30:00Z\""},
        {QDateTime::fromMSecsSinceEpoch(1714555800999, Qt::UTC), "\"2024-05-01T09:30:00Z\""},
        {QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC), "\"1969-12-31T23:59:59Z\""},
        {QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), "\"0001-01-01T00:00:00Z\""},
        {QDateTime(), "\"1970-01-01T00:00:00Z\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json::encode(c.value), c.written);
}

// 11:30 with an offset of 7200 seconds is the instant 09:30 UTC, so the two values are equal
// though their fields differ. Equal tasks must also hash alike, or lookups in a QSet or QHash
// would miss them.
TEST(JsonValuesTest, QtComparesDateTimesByInstant)
{
    const QDateTime utcTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
    const QDateTime berlinTime(QDate(2024, 5, 1), QTime(11, 30), Qt::OffsetFromUTC, 7200);
    EXPECT_EQ(utcTime, berlinTime);
    TaskItem a = fullTask();
    TaskItem b = a;
    a.doneAt = utcTime;
    b.doneAt = berlinTime;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

// An integer is a number with a whole value, however it is spelled.
TEST(JsonValuesTest, Integers)
{
    // The largest and smallest values must be exact. A double can't hold 9223372036854775807 and
    // would round it up by one, out of range, so such digits can't go through a floating-point
    // value.
    struct Good {
        const char* text;
        qint64 value;
    } good[] = {
        {"0", 0},
        {"-3", -3},
        {"1.0", 1},
        {"1e3", 1000},
        {"-0.0", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"-9.223372036854775808e18", std::numeric_limits<qint64>::min()},
    };
    for (const Good& g : good)
        EXPECT_EQ(json::decode<qint64>(g.text), g.value) << g.text;

    // A number that is no 64-bit integer is DataCorrupted; another JSON type is TypeMismatch.
    // 9.223372036854775808e18 is one above the maximum, although its negative is exactly the
    // minimum and is accepted above.
    struct Bad {
        const char* text;
        Kind kind;
    } bad[] = {
        {"1.5", Kind::DataCorrupted},
        {"9223372036854775808", Kind::DataCorrupted},
        {"9.223372036854775808e18", Kind::DataCorrupted},
        {"1e300", Kind::DataCorrupted},
        {"\"5\"", Kind::TypeMismatch},
        {"true", Kind::TypeMismatch},
        {"null", Kind::ValueNotFound},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(decodeFailure<qint64>(b.text).kind(), b.kind) << b.text;

    // The two limits have to survive writing and reading without losing a digit.
    for (qint64 value : {qint64(0), qint64(-1), std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()})
        EXPECT_EQ(json::decode<qint64>(json::encode(value)), value);
}

TEST(JsonValuesTest, BooleansAreOnlyTrueAndFalse)
{
    EXPECT_TRUE(json::decode<bool>("true"));
    EXPECT_FALSE(json::decode<bool>("false"));
    // Numbers and strings are not turned into booleans, not even 0 and 1.
    for (const char* text : {"1", "0", "\"true\""})
        EXPECT_EQ(decodeFailure<bool>(text).kind(), Kind::TypeMismatch) << text;
}

// Missing padding, a space, a foreign character and the "-" of the URL alphabet are all refused
// rather than skipped.
TEST(JsonValuesTest, Base64NeedsTheStandardForm)
{
    EXPECT_EQ(json::decode<QByteArray>("\"eyJkb25lIjp0cnVlfQ==\""), QByteArray(R"({"done":true})"));
    EXPECT_EQ(json::decode<QByteArray>("\"\""), QByteArray());
    // What counts is that decodeFailure gets an error at all. The kind is checked loosely, as the
    // number at the end fails for another reason than the strings.
    for (const char* text : {"\"eyJkb25lIjp0cnVlfQ\"", "\"eyJk b25l\"", "\"eyJk!b25l\"", "\"eyJ-b25l\"", "5"})
        EXPECT_NE(decodeFailure<QByteArray>(text).kind(), Kind::KeyNotFound) << text;
    // The length is passed because the data begins with a zero byte, which would otherwise end it
    // at once: 2 bytes and 7 characters make 9.
    const QByteArray raw("\x00\xff{\"a\":1}", 9);
    EXPECT_EQ(json::encode(raw), "\"" + raw.toBase64() + "\"");
    EXPECT_EQ(json::decode<QByteArray>(json::encode(raw)), raw);
}

TEST(JsonValuesTest, TopLevelScalars)
{
    // The escaped surrogate pair must come out as one character, U+1F600, and not as two replaced
    // halves.
    EXPECT_EQ(json::decode<QString>(R"("a draft\nwith \"quotes\" \u00e9 \ud83d\ude00")"),
              u"a draft\nwith \"quotes\" \u00e9 \U0001F600"_s);
    EXPECT_EQ(json::decode<qint64>("1234567"), 1234567);
    // Whitespace on both sides of a top-level value is allowed.
    EXPECT_EQ(json::decode<qint64>(" 42 \n"), 42);
    EXPECT_EQ(json::encode(QStringLiteral("draft")), "\"draft\"");
    EXPECT_EQ(json::encode(qint64(42)), "42");
}

// ---- writing ----

TEST(JsonWriterTest, EscapesStrings)
{
    struct Case {
        QString text;
        QByteArray written;
    } cases[] = {
        {"plain", "\"plain\""},
        {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {QString(QChar(0)) + QChar(1) + QChar(0x1f) + QChar(0x7f), "\"\\u0000\\u0001\\u001F\x7f\""},
        {u"\u00e9\u20ac\u2028"_s, "\"\xc3\xa9\xe2\x82\xac\xe2\x80\xa8\""},
        {u"\U0001F600"_s, "\"\xf0\x9f\x98\x80\""},
        {QString(QChar(0xD83D)) + u'a', "\"\xef\xbf\xbd" "a\""},  // lone high surrogate
        {QString(QChar(0xDE00)) + u'a', "\"\xef\xbf\xbd" "a\""},  // lone low surrogate
        {QStringLiteral("a") + QChar(0xD83D), "\"a\xef\xbf\xbd\""},  // high surrogate at the end
        {QString(QChar(0xDE00)) + QChar(0xD83D), "\"\xef\xbf\xbd\xef\xbf\xbd\""},  // reversed pair
        {QString(), "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json::encode(c.text), c.written) << c.written.constData();
}

// Plain ASCII goes out in runs: a character that needs care must be found wherever it stands.
TEST(JsonWriterTest, EscapesAtEveryPosition)
{
    const struct {
        QString written;
        // Differs from the written text just for the lone surrogate, which comes back as the
        // replacement character.
        QString read;
    } specials[] = {
        {"\"", "\""},
        {"\\", "\\"},
        {"\n", "\n"},
        {QString(QChar(0x1f)), QString(QChar(0x1f))},
        {u"\u00e9"_s, u"\u00e9"_s},
        {u"\u20ac"_s, u"\u20ac"_s},
        {u"\U0001F600"_s, u"\U0001F600"_s},
        {QString(QChar(0xD83D)), QString(QChar(0xFFFD))},
    };
    // Lengths up to 20 with the special character at each place put it at the start, in the middle
    // and at the end of a run, and on both sides of the 8- and 16-byte marks.
    for (qsizetype length = 1; length <= 20; ++length) {
        for (qsizetype at = 0; at < length; ++at) {
            for (const auto& special : specials) {
                QString text(length, u'a');
                QString expected = text;
                // Replaces one "a", but U+1F600 takes two units, so that text grows by one; the
                // expected text is changed in the same way.
                text.replace(at, 1, special.written);
                expected.replace(at, 1, special.read);
                const QByteArray written = json::encode(text);
                EXPECT_EQ(json::decode<QString>(written), expected) << written.constData();
            }
        }
    }
}

TEST(JsonWriterTest, EveryCharacterRoundTrips)
{
    QString text;
    // Takes in all characters of one or two UTF-8 bytes, control characters included, and stops
    // well before the surrogates, which don't round-trip.
    for (char16_t c = 0; c < 0x800; ++c)
        text += QChar(c);
    // Adds the three- and four-byte forms, among them the last code point and a noncharacter,
    // which must not be replaced.
    text += u"\uFFFD\uFFFF\U0001F600\U0010FFFF"_s;
    const QByteArray written = json::encode(text);
    EXPECT_EQ(json::decode<QString>(written), text);
    QJsonParseError error;
    // Qt's parser serves as a second opinion on the bytes. The array brackets are there because a
    // QJsonDocument holds an array or an object.
    QJsonDocument::fromJson("[" + written + "]", &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
}

TEST(JsonWriterTest, WritesTaskCompactlyInUpperCaseAndUtc)
{
    // Bytes are compared, so this fixes the order of the keys, the absence of spaces and the line
    // break written as an escape. Reordering the fields in the writer would fail here though the
    // JSON meant the same.
    EXPECT_EQ(json::encode(fullTask()),
              R"({"id":"0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21","title":"Buy milk","note":"2 litres, *organic*\nand bread",)"
              R"("due":"2024-05-03","list_id":7,"list":"Errands","done":true,"done_at":"2024-05-02T18:04:05Z",)"
              R"("created_at":"2024-04-30T08:00:00Z","updated_at":"2024-05-02T18:04:05Z"})");

    // done is left at its default and still has to be written as false; the optional fields are
    // not set and leave no key behind.
    TaskItem bare;
    bare.id = uuid("0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21");
    bare.title = QStringLiteral("t");
    EXPECT_EQ(json::encode(bare), R"({"id":"0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21","title":"t","done":false})");
}

TEST(JsonWriterTest, LowerCaseUuidAndOffsetDateAreWrittenCanonically)
{
    // The sample's lower-case id and its time at +02:00 both change on the way through: 20:04:05
    // becomes 18:04:05Z.
    const QJsonObject written = throughRecord<TaskItem>(bytes(taskObject()));
    EXPECT_EQ(written["id"].toString(), "0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21");
    EXPECT_EQ(written["updated_at"].toString(), "2024-05-02T18:04:05Z");
}

TEST(JsonWriterTest, CountsKeepAbsentInboxDoneApartFromZero)
{
    const Counts absent = json::decode<Counts>(R"({"today":1,"overdue":0,"inbox":4})");
    // The two records differ in this one field, no value against 0. They must compare as unequal
    // and stay apart in the bytes as well, or a count of zero would be lost when read again.
    Counts zero = absent;
    zero.inboxDone = 0;
    EXPECT_FALSE(absent.inboxDone);
    EXPECT_NE(absent, zero);
    EXPECT_EQ(json::encode(absent), R"({"today":1,"overdue":0,"inbox":4})");
    EXPECT_EQ(json::encode(zero), R"({"today":1,"overdue":0,"inbox":4,"inbox_done":0})");
    EXPECT_EQ(json::decode<Counts>(json::encode(zero)), zero);
}

TEST(JsonWriterTest, DictionaryKeysStayAsWritten)
{
    using Map = QMap<QString, qint64>;
    // Keys of a map are data, not field names, so "camelCase_key" is not converted. They are still
    // escaped like other strings, and QMap's ordering decides the order in the output.
    const Map map{{"list:3", 1}, {"done:inbox", 2}, {u"\"odd\"\n"_s, 3}, {"camelCase_key", 4}};
    const QByteArray written = json::encode(map);
    EXPECT_EQ(written, R"({"\"odd\"\n":3,"camelCase_key":4,"done:inbox":2,"list:3":1})");
    EXPECT_EQ(json::decode<Map>(written), map);
}

// ---- round trips and equality ----

TEST(JsonRoundTripTest, TasksReadBackEqual)
{
    // A task with all its optional fields empty; together with the full one it covers both states
    // of each.
    TaskItem bare = fullTask();
    bare.note.reset();
    bare.due.reset();
    bare.listId.reset();
    bare.list.reset();
    bare.done = false;
    bare.doneAt.reset();
    bare.createdAt.reset();
    bare.updatedAt.reset();
    TaskItem awkward = fullTask();
    awkward.title = QString(QChar(0)) + u"\t\"\\\u00e9\U0001F600"_s;
    // An empty note is not the same as no note: it has to be written and read back as a present,
    // empty text.
    awkward.note = QString();
    awkward.listId = std::numeric_limits<qint64>::min();
    for (const TaskItem& task : {fullTask(), bare, awkward}) {
        const QByteArray written = json::encode(task);
        EXPECT_EQ(json::decode<TaskItem>(written), task) << written.constData();
    }
    // Equality after reading can't tell a missing key from null, so the bytes are searched for the
    // key.
    EXPECT_FALSE(json::encode(bare).contains("note"));

    const QList<TaskItem> tasks{fullTask(), bare, awkward};
    EXPECT_EQ(json::decode<QList<TaskItem>>(json::encode(tasks)), tasks);
    using Views = QMap<QString, QList<TaskItem>>;
    // The empty list has to come back as a key with no tasks, not vanish from the map.
    const Views views{{"inbox", tasks}, {"list:7", {fullTask()}}, {"done", {}}};
    EXPECT_EQ(json::decode<Views>(json::encode(views)), views);
}

// A task in the form the writer and the server give it is read by a shortcut; any other form by
// the general reader. The same key given twice with the same value is such another form, so every
// input here must read alike both ways.
TEST(JsonRoundTripTest, TasksInTheWrittenFormReadAsTheGeneralReaderReadsThem)
{
    // Puts the shortcut to work on a leading byte-order mark, characters outside ASCII, an empty
    // note, a due text that is no date, and the largest integer.
    TaskItem awkward = fullTask();
    awkward.title = u"\uFEFFtitle \u00e9\U0001F600"_s;
    awkward.note = QString();
    awkward.due = QStringLiteral("soon");
    awkward.list = QStringLiteral("Caf\u00e9");
    awkward.listId = std::numeric_limits<qint64>::max();
    // The first two come from the writer. The others are inputs with a lower-case id, nulls, time
    // offsets, unknown keys and an id that comes last.
    const QByteArray inputs[] = {
        json::encode(fullTask()),
        json::encode(awkward),
        R"({"id":"0f8b7c2e-5d4a-4e21-9c3b-7a6d5e4f3a21","title":"t","done":false})",
        R"({"title":"t","note":null,"due":null,"list_id":null,"list":null,"done":true,"done_at":null,)"
        R"("created_at":"2024-04-30T10:00:00+02:00","updated_at":"2024-04-30T08:00:00-00:30",)"
        R"("priority":3,"tags":["x"],"id":"0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21"})",
    };
    for (const QByteArray& input : inputs) {
        const TaskItem task = json::decode<TaskItem>(input);
        // Cuts the closing brace and adds done once more with the value it already has. The
        // meaning is unchanged, but the repeated key forces the general reader, so comparing the
        // two tasks compares the two ways of reading.
        const QByteArray repeated = input.chopped(1) + (task.done ? ",\"done\":true}" : ",\"done\":false}");
        EXPECT_EQ(json::decode<TaskItem>(repeated), task) << input.constData();
    }

    // Texts that repeat across the tasks of a list are shared, each with its own task.
    QList<TaskItem> tasks;
    // Forty tasks draw on seven due texts and a few list names, so sharing takes place, while a
    // fresh id tells each task apart. Task 9 gets "2024-05-03" and "Work", task 10 gets
    // "2024-05-04" and "Home 0"; a text handed to the wrong task breaks the equality below.
    for (int i = 0; i < 40; ++i) {
        TaskItem task = fullTask();
        task.id = QUuid::createUuid();
        task.due = QStringLiteral("2024-05-%1").arg(1 + i % 7, 2, 10, QChar(u'0'));
        task.list = i % 3 == 0 ? QStringLiteral("Work") : QStringLiteral("Home %1").arg(i % 5);
        tasks.append(task);
    }
    EXPECT_EQ(json::decode<QList<TaskItem>>(json::encode(tasks)), tasks);
}

// A page is read straight from its bytes when it is in the plain form, and by the general reader
// otherwise. What the direct reader takes must read the same through the general reader; what it
// declines goes to the general reader whole, which gives the result or the error.
TEST(JsonRoundTripTest, PagesTheDirectReaderTakesReadAsTheGeneralReaderReadsThem)
{
    const QByteArray plain = json::encode(fullTask());
    const QByteArray id = R"("id":"0f8b7c2e-5d4a-4e21-9c3b-7a6d5e4f3a21")";
    // A task of the server's form with the given members after its id and before done.
    auto task = [&](const QByteArray& members) { return "{" + id + "," + members + ",\"done\":false}"; };
    auto titled = [&](const QByteArray& title) { return task("\"title\":\"" + title + "\""); };
    // A long plain run comes before the first escape, and characters of two and four bytes follow,
    // so the reader has to change its way of copying late in the text.
    const QByteArray longTitle = QByteArray(600, 'a') + "\\n\xC3\xA9" + QByteArray(30, 'b') + "\xF0\x9F\x98\x80";
    struct Case {
        QByteArray tasks;  // the members of the page's task array
        // Whether the direct reader should take the page. False doesn't mean the page is bad: 7.0
        // is a valid integer to the general reader, whereas a broken escape fails there too.
        bool direct;
    } cases[] = {
        {plain, true},
        {plain + "," + plain, true},
        {task(R"("title":"t","priority":3,"score":-1.25,"tags":["x",{"a":[true,false,null,{}]}],"meta":{})"), true},
        {" { \"id\" : \"0F8B7C2E-5D4A-4E21-9C3B-7A6D5E4F3A21\" ,\n\t\"title\" :\r\n\"t\" , \"done\" : true } ", true},
        {titled(R"(q\"b\\s\/\b\f\n\r\t\u0000\u00e9\u20AC\ud83d\ude00)"), true},
        {titled("\xEF\xBB\xBF" "caf\xC3\xA9 \xE2\x80\x94 \xE4\xBC\x9A\xE8\xAD\xB0 \xF0\x9F\x99\x82 \xEF\xBF\xBE \xF4\x8F\xBF\xBF"), true},
        {titled("0123456789abcd\xC3\xA9" "0123456789abcde\\n0123456789abcdef\\\"x"), true},
        {titled(longTitle), true},
        {titled(QByteArray(5000, 'x')), true},
        {task(R"("title":"t","note":null,"due":null,"list_id":null,"list":null,"done_at":null)"), true},
        {task(R"("title":"t","due":"soon","list":"Caf\u00e9","created_at":"2024-04-30T10:00:00+02:00")"), true},
        {task(R"("title":"t","list_id":999999999999999999)"), true},
        {task(R"("title":"t","list_id":-999999999999999999)"), true},
        {task(R"("title":"t","list_id":-0)"), true},
        // Declined: the general reader reads these, or fails on them, by its own rules.
        {task(R"("title":"t","list_id":9223372036854775807)"), false},
        {task(R"("title":"t","list_id":7.0)"), false},
        {task(R"("title":"t","list_id":1e2)"), false},
        {task(R"("title":"t","list_id":07)"), false},
        {task(R"("title":"t","score":1e400)"), false},
        {task(R"("title":"t","score":12345678901234567890)"), false},
        {task(R"("ti\u0074le":"t")"), false},
        {task(R"("title":"t","listId":7)"), false},
        {task(R"("title":"t","title":"u")"), false},
        {task(R"("title":null)"), false},
        {"{" + id + R"(,"title":"t"})", false},
        {task(R"("title":"t","due":"2024-05-0\u0031","list":"Caf\u00e9 \"R\"")"), true},
        {task(R"("title":"t","updated_at":"2024-05-02T18:04:05.250Z")"), false},
        {R"({"id":"0f8b7c2e-5d4a-4e21-9c3b-7a6d5e4\u0066\u0033a21","title":"t","done":true})", false},
        {task(R"("title":"t","deep":)" + QByteArray(40, '[') + QByteArray(40, ']')), false},
        {titled(R"(\ud800)"), false},
        {titled(R"(\udc00)"), false},
        {titled(R"(\ud800\u0041)"), false},
        {titled(R"(\x)"), false},
        {titled("\xFF"), false},
        {titled("\xC0\xAF"), false},
        {titled("\xED\xA0\x80"), false},
        {titled("\xF4\x90\x80\x80"), false},
        {titled("\xE2\x82"), false},
        {titled("a\x01"), false},
        {titled("a\tb"), false},
        {task(R"("title":"t","done":"yes")"), false},
        {plain + ",", false},
        {plain + plain, false},
        {plain + "]}x", false},
    };
    for (const Case& c : cases) {
        // The members stand inside a complete page, so a case can also break the array or the text
        // after it, as the one ending in "]}x" does.
        const QByteArray page = R"({"tasks":[)" + c.tasks + R"(],"next_offset":50,"rev":8})";
        API::Page direct;
        // Calls the direct reader by itself, because json::decode would fall back without showing
        // which way was taken.
        const bool taken = json::detail::scanWhole(page, direct);
        EXPECT_EQ(taken, c.direct) << page.constData();
        // Stays empty if the general reader throws, which is acceptable for a page that was
        // declined.
        std::optional<API::Page> general;
        try {
            general = json::detail::decodeDocument<API::Page>(page);
        } catch (const DecodingError&) {
        }
        // After a refusal the direct value has no meaning and is not looked at. After a success
        // the general reader must have read the page as well; the ASSERT stops the test before an
        // empty optional is used.
        if (taken) {
            ASSERT_TRUE(general.has_value()) << page.constData();
            EXPECT_EQ(direct.tasks, general->tasks) << page.constData();
            EXPECT_EQ(direct.nextOffset, general->nextOffset);
            EXPECT_EQ(direct.rev, general->rev);
        }
    }
}

TEST(JsonRoundTripTest, StateAndMeReadBackTheSame)
{
    const State state = json::decode<State>(bytes(stateObject()));
    const QByteArray stateBytes = json::encode(state);
    // Compares bytes, so writing what was read must give the same text again, including the order
    // of the keys.
    EXPECT_EQ(json::encode(json::decode<State>(stateBytes)), stateBytes);
    // Compares as objects, because the sample's keys are sorted and the writer's are not.
    EXPECT_EQ(QJsonDocument::fromJson(stateBytes).object(), stateObject());

    const Me me = json::decode<Me>(bytes(meObject()));
    const QByteArray meBytes = json::encode(me);
    EXPECT_EQ(QJsonDocument::fromJson(meBytes).object(), meObject());
    Me minimal;
    minimal.email = QStringLiteral("a@b.c");
    minimal.tz = QStringLiteral("UTC");
    // The unset optional fields are left out, while week_start is required and is written with its
    // default of 0.
    EXPECT_EQ(json::encode(minimal), R"({"email":"a@b.c","tz":"UTC","week_start":0})");
}

TEST(JsonRoundTripTest, TaskEqualityCoversEveryField)
{
    // Each entry changes one field of a full task. A new field needs an entry here, or an equality
    // that forgets it would go unnoticed. The last entry moves the time by a single millisecond,
    // which counts for equality although the writer drops it.
    const std::function<void(TaskItem&)> changes[] = {
        [](TaskItem& t) { t.id = uuid("11111111-2222-3333-4444-555555555555"); },
        [](TaskItem& t) { t.title += u'!'; },
        [](TaskItem& t) { t.note.reset(); },
        [](TaskItem& t) { t.due = QStringLiteral("2024-05-04"); },
        [](TaskItem& t) { t.listId = 8; },
        [](TaskItem& t) { t.list = QStringLiteral("Home"); },
        [](TaskItem& t) { t.done = false; },
        [](TaskItem& t) { t.doneAt = t.doneAt->addSecs(1); },
        [](TaskItem& t) { t.createdAt.reset(); },
        [](TaskItem& t) { t.updatedAt = t.updatedAt->addMSecs(1); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // Starts from a fresh task each time, so changes don't add up and hide one another.
        TaskItem changed = fullTask();
        changes[i](changed);
        EXPECT_NE(changed, fullTask()) << i;
    }
    EXPECT_EQ(fullTask(), fullTask());
    // Two tasks built separately, so the hash has to depend on the content and not on where the
    // strings are stored.
    EXPECT_EQ(qHash(fullTask()), qHash(fullTask()));
}

// A coder may itself decode JSON (a body kept as text); the outer document must survive it.
namespace {
// inner is decoded from a string within the object, and after comes from the object itself.
struct Wrapped {
    QList<qint64> inner;
    qint64 after = 0;
};
}  // namespace

template <>
struct json::Coder<Wrapped> {
    static Wrapped read(const json::Value& value)
    {
        const json::Object object = value.toObject();
        Wrapped wrapped;
        // Starts a second decode while the outer object is still being read. toUtf8 gives the
        // inner decode its own bytes.
        wrapped.inner = json::decode<QList<qint64>>(object.required<QString>("text").toUtf8());
        // Has to be read after the inner decode: if that decode disturbed what the outer object
        // refers to, this lookup would fail or give a wrong number.
        wrapped.after = object.required<qint64>("after");
        return wrapped;
    }
};

TEST(JsonRoundTripTest, DecodingInsideADecodeKeepsTheOuterDocument)
{
    // Two elements are needed, so that the outer array must also go on to its next item after an
    // inner decode has finished.
    const QList<Wrapped> read =
        json::decode<QList<Wrapped>>(R"([{"text":"[1,2,3]","after":4},{"text":"[5]","after":6}])");
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].inner, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(read[0].after, 4);
    EXPECT_EQ(read[1].inner, QList<qint64>{5});
    EXPECT_EQ(read[1].after, 6);
    // A plain decode afterwards shows that the nested ones left nothing behind.
    EXPECT_EQ(json::decode<qint64>("7"), 7);
}

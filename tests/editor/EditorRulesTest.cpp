/*
 * Checks the editor's decisions as values in and values out, with no widget or store involved.
 * Typed text is compared with a base, the text its edits are measured against, and with the live
 * copy of the task; the outcome says what becomes of the draft, which JSON fields are sent and
 * which base follows. Server changes then flow the other way, from the live copy into the form.
 * Most tests are tables that compare whole results, so a wrong member of a result fails the case
 * even when the others are right.
 */
#include "editor/EditorRules.h"

#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

// Stands in the global namespace and not in the unnamed one below, because GoogleTest finds it by
// argument-dependent lookup through SaveDecision. The base note is cut to 40 characters, since
// some cases use notes of about 10,000.
void PrintTo(const SaveDecision& decision, std::ostream* out)
{
    // Indexed by the enumerator's value, so the names must keep the order of SaveDecision::Draft,
    // and a new enumerator needs its name here or the lookup leaves the array.
    static const char* const drafts[] = {"leave", "remove", "write"};
    *out << "{draft " << drafts[int(decision.draft)] << ", changes "
         << QJsonDocument(decision.changes).toJson(QJsonDocument::Compact).toStdString() << ", base ("
         << decision.base.title.toStdString() << " | " << decision.base.note.left(40).toStdString() << ")}";
}

namespace {

using Draft = SaveDecision::Draft;

// A note of std::nullopt is a task without a note, which the cases keep apart from an empty text.
TaskItem liveTask(const QString& title, std::optional<QString> note)
{
    TaskItem task;
    // The same id in each call makes two results two versions of one task, as the server tests
    // below need.
    task.id = QUuid::fromString(QStringLiteral("6f1c2b3a-0d4e-4f5a-9b8c-7d6e5f4a3b2c"));
    task.title = title;
    task.note = std::move(note);
    return task;
}

// Builds the expected changes of a save. A key with a JSON null differs from a missing key: null
// clears the field, a missing key leaves it alone.
QJsonObject sends(std::initializer_list<std::pair<const char*, QJsonValue>> fields)
{
    QJsonObject object;
    for (const auto& [key, value] : fields)
        object.insert(QLatin1String(key), value);
    return object;
}

TEST(EditorRulesTest, ASaveSendsOnlyTheFieldsReallyChangedAndMovesTheBase)
{
    const QString limit(noteLimit, u'n');
    // One letter over the limit, where units and scalars count the same, so it is refused under
    // either count.
    const QString over(noteLimit + 1, u'n');
    // 9,999 letters and an emoji of two UTF-16 units: 10,001 units but 10,000 scalars.
    const QString astral = QString(noteLimit - 1, u'n') + QString::fromUtf8("\U0001F600");
    // 499 letters, then a thumb and its skin tone, which are two scalars in four UTF-16 units but
    // one visible character, the 500th. A cut at 500 units would split the thumb's surrogate pair
    // and a cut at 500 scalars would lose the skin tone; the right cut is at 499 + 4 = 503 units.
    const QString longTitle = QString(499, u'a') + QString::fromUtf8("\U0001F44D\U0001F3FD") + QStringLiteral("bcd");
    const TaskItem plain = liveTask("Buy milk", "two litres");
    const EditBase base{"Buy milk", "two litres"};
    const QJsonValue null(QJsonValue::Null);

    // The two flags that end an input say whether the form deleted the task and whether a cached
    // view holds it.
    struct Case {
        const char* name;
        SaveInput input;
        SaveDecision decision;
    };
    // The base moves field by field, and only for a field that is sent. In the last case the title
    // goes out and enters the base, while the note of 10,001 scalars stays behind as a draft and
    // its base remains "two litres", so the note still differs from its base afterwards.
    const Case cases[] = {
        {"deleted from the form: nothing at all",
         {"Buy oat milk", "", base, plain, true, true}, {Draft::leave, {}, base}},
        {"not in any cached view: nothing at all",
         {"Buy oat milk", "", base, plain, false, false}, {Draft::leave, {}, base}},
        {"nothing changed: the draft goes, nothing is sent",
         {"Buy milk", "two litres", base, plain, false, true}, {Draft::remove, {}, base}},
        {"the title trimmed of blanks and line breaks; the base keeps what was typed",
         {"  Buy oat milk\n", "two litres", base, plain, false, true},
         {Draft::remove, sends({{"title", "Buy oat milk"}}), {"  Buy oat milk\n", "two litres"}}},
        {"a title equal to the base once trimmed",
         {" Buy milk ", "two litres", base, plain, false, true}, {Draft::remove, {}, base}},
        {"a title equal to the live copy (the server has it already)",
         {"Buy bread", "two litres", base, liveTask("Buy bread", "two litres"), false, true},
         {Draft::remove, {}, base}},
        {"a blank title is never sent",
         {" \t", "two litres", base, plain, false, true}, {Draft::remove, {}, base}},
        {"a long title keeps its first 500 characters, an emoji whole",
         {longTitle, "two litres", base, plain, false, true},
         {Draft::remove, sends({{"title", longTitle.left(499 + 4)}}), {longTitle, "two litres"}}},
        {"a cleared note is sent as null",
         {"Buy milk", "\n ", base, plain, false, true},
         {Draft::remove, sends({{"note", null}}), {"Buy milk", "\n "}}},
        {"a note trimmed",
         {"Buy milk", "\n three litres  \n\n", base, plain, false, true},
         {Draft::remove, sends({{"note", "three litres"}}), {"Buy milk", "\n three litres  \n\n"}}},
        {"a note equal to the base once trimmed",
         {"Buy milk", "two litres\n\n", base, plain, false, true}, {Draft::remove, {}, base}},
        {"a note the live copy has already",
         {"Buy milk", "one litre", base, liveTask("Buy milk", "one litre"), false, true},
         {Draft::remove, {}, base}},
        {"no note on the server is the empty text",
         {"Buy milk", "", {"Buy milk", "old"}, liveTask("Buy milk", std::nullopt), false, true},
         {Draft::remove, {}, {"Buy milk", "old"}}},
        {"title and note in one change",
         {"Buy oat milk", "one litre", base, plain, false, true},
         {Draft::remove, sends({{"title", "Buy oat milk"}, {"note", "one litre"}}), {"Buy oat milk", "one litre"}}},
        {"10,000 scalars fit",
         {"Buy milk", limit, base, plain, false, true},
         {Draft::remove, sends({{"note", limit}}), {"Buy milk", limit}}},
        {"scalars are counted, not UTF-16 units",
         {"Buy milk", astral, base, plain, false, true},
         {Draft::remove, sends({{"note", astral}}), {"Buy milk", astral}}},
        {"10,001 scalars: kept as the draft, not sent",
         {"Buy milk", over, base, plain, false, true}, {Draft::write, {}, base}},
        {"too long a note still lets the title go, and keeps the base note",
         {"Buy oat milk", over, base, plain, false, true},
         {Draft::write, sends({{"title", "Buy oat milk"}}), {"Buy oat milk", "two litres"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(saveDecision(c.input), c.decision);
    }
}

// The three calls work on one task in turn, so each also shows that earlier changes survive.
TEST(EditorRulesTest, TheChangesOfASaveApplyToTheCachedCopy)
{
    TaskItem task = liveTask("Buy milk", "two litres");
    applyChanges(task, sends({{"title", "Buy oat milk"}}));
    EXPECT_EQ(task.title, QStringLiteral("Buy oat milk"));
    EXPECT_EQ(task.note, QStringLiteral("two litres"));
    // Null must arrive as no note at all, not as an empty text.
    applyChanges(task, sends({{"note", QJsonValue(QJsonValue::Null)}}));
    EXPECT_EQ(task.note, std::nullopt);
    applyChanges(task, sends({{"note", "again"}}));
    EXPECT_EQ(task.note, QStringLiteral("again"));
}

// The result is std::nullopt when the text holds no break, which keeps "nothing to do" apart from
// a title that becomes empty, as "\n" does. Inside the text only a line feed turns into a space;
// the other breaks stay.
TEST(EditorRulesTest, ALineBreakMakesTheTitleOneLine)
{
    struct Case {
        QString typed;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {"Call the plumber", std::nullopt},
        {"Call the\nplumber", "Call the plumber"},
        {" \tCall\n", "Call"},  // spaces and tabs go from the ends
        {"Call\rthe plumber", "Call\rthe plumber"},  // a carriage return ends the entry, and stays
        {QString::fromUtf8("Call\u2028the plumber\u00a0"), QString::fromUtf8("Call\u2028the plumber")},
        {"\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(titleAfterLineBreak(c.typed), c.title);
    }
}

// The first line is the case that shows the rendered note; the next three each change one input,
// and one is enough to hide it. The limit itself still counts as fitting.
TEST(EditorRulesTest, TheNoteShowsRenderedOnlyWhenItHasTextFitsAndIsNotBeingEdited)
{
    EXPECT_TRUE(showsRenderedNote("**bold**", false, false));
    EXPECT_FALSE(showsRenderedNote("", false, false));
    EXPECT_FALSE(showsRenderedNote("**bold**", true, false));
    EXPECT_FALSE(showsRenderedNote("**bold**", false, true));
    EXPECT_FALSE(showsRenderedNote(QString(noteLimit + 1, u'n'), false, false));
    EXPECT_TRUE(showsRenderedNote(QString(noteLimit, u'n'), false, false));
}

// A merge of three versions: a field is taken from the live copy only if it differs there from the
// copy last seen and is not held by the user. Text and base move together, so a held field keeps
// its old base and its edit still counts as a change.
TEST(EditorRulesTest, ServerChangesReachOnlyTheFieldsNotBeingEdited)
{
    const TaskItem seen = liveTask("Buy milk", "two litres");
    const TaskItem changed = liveTask("Buy bread", "one loaf");
    // Both texts differ from their base, so a kept text can be told from one taken from the
    // server.
    const FormText typed{"Buy milk!", "two litres, cold", {"Buy milk", "two litres"}};
    const QString tooLong(noteLimit + 1, u'n');

    struct Case {
        const char* name;
        FormText form;
        TaskItem live;
        // Focus and an opened note are separate inputs, because a note can be open for editing
        // while no field has the focus.
        std::optional<EditorField> focus;
        bool editingNote;
        FormText result;
    };
    const Case cases[] = {
        {"no field focused: both taken, with their base", typed, changed, std::nullopt, false,
         {"Buy bread", "one loaf", {"Buy bread", "one loaf"}}},
        {"the title being typed in keeps its text", typed, changed, EditorField::title, false,
         {"Buy milk!", "one loaf", {"Buy milk", "one loaf"}}},
        {"the note being typed in keeps its text", typed, changed, EditorField::note, false,
         {"Buy bread", "two litres, cold", {"Buy bread", "two litres"}}},
        {"a note opened for editing keeps its text", typed, changed, std::nullopt, true,
         {"Buy bread", "two litres, cold", {"Buy bread", "two litres"}}},
        {"a note too long to send keeps its draft", {"Buy milk", tooLong, {"Buy milk", "two litres"}}, changed,
         std::nullopt, false, {"Buy bread", tooLong, {"Buy bread", "two litres"}}},
        {"an unchanged live copy changes nothing", typed, seen, std::nullopt, false, typed},
        {"a note removed on the server is the empty text", typed, liveTask("Buy milk", std::nullopt), std::nullopt,
         false, {"Buy milk!", "", {"Buy milk", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(takeServerChanges(c.form, seen, c.live, c.focus, c.editingNote), c.result);
    }
}

} // namespace

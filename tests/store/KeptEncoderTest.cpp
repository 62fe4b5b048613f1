/*
 * Checks that a KeptEncoder, used again and again on a changing cache, gives exactly the bytes
 * that json::encode gives for the same state and views. One encoder lives through several
 * encodings in each test, so anything it wrongly carries over from an earlier one shows up as a
 * difference. The table tries single edits chosen by hand, and the random run piles hundreds of
 * them on one another.
 */
#include "StoreTestSupport.h"

#include "store/KeptEncoder.h"

#include <functional>
#include <random>

namespace {

// The yardstick for both tests: it encodes everything from scratch and remembers nothing between
// calls.
QByteArray expected(const std::optional<State>& state, const Store::Views& views)
{
    return json::encode(Store::Kept{state, views});
}

// The note holds a quote, a newline and a tab, which JSON must escape, and a letter outside ASCII.
// A list and a creation time are filled in as well.
TaskItem richTask(const QString& name)
{
    TaskItem task = taskNamed(name);
    task.note = QStringLiteral("a \"note\"\nwith ü and \t");
    task.listId = 3;
    task.list = QStringLiteral("Errands");
    task.createdAt = QDateTime(QDate(2024, 4, 2), QTime(8, 0), Qt::UTC);
    return task;
}

struct Edit {
    const char* name;
    std::function<void(std::optional<State>&, Store::Views&)> apply;
};

// Each edit starts from the same cache, already encoded once; the second encoding must be the
// bytes of a fresh one.
class KeptEncoderEdit : public testing::TestWithParam<Edit> {};

TEST_P(KeptEncoderEdit, GivesTheBytesOfAFreshEncoding)
{
    std::optional<State> state = stateWithRev(4);
    Store::Views views = viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
                                    {QStringLiteral("done"), {QStringLiteral("D")}},
                                    {QStringLiteral("list:3"), {}}});
    views[QStringLiteral("list:3")].append(richTask(QStringLiteral("R")));
    KeptEncoder encoder;
    // This first call gives the encoder something to reuse. Were it already wrong, the comparisons
    // after the edit would prove nothing, so the test stops here.
    ASSERT_EQ(encoder.encode(state, views), expected(state, views));

    GetParam().apply(state, views);
    EXPECT_EQ(encoder.encode(state, views), expected(state, views));
    // And once more with nothing changed in between.
    EXPECT_EQ(encoder.encode(state, views), expected(state, views));
}

// Kept at namespace scope so that the lambdas below can use it without a capture.
const auto inbox = QStringLiteral("inbox");

INSTANTIATE_TEST_SUITE_P(
    Edits, KeptEncoderEdit,
    testing::Values(
        Edit{"Nothing", [](auto&, auto&) {}},
        Edit{"TitleInPlace", [](auto&, Store::Views& v) { v[inbox][1].title = QStringLiteral("B renamed"); }},
        Edit{"CheckedOff", [](auto&, Store::Views& v) {
            v[inbox][0].done = true;
            v[inbox][0].doneAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
            // The copy is made after both fields are set, so the finished task stands in two views
            // at once with the same contents.
            v[QStringLiteral("done")].prepend(v[inbox][0]);
        }},
        Edit{"NoteRemoved", [](auto&, Store::Views& v) { v[QStringLiteral("list:3")][0].note.reset(); }},
        Edit{"Removed", [](auto&, Store::Views& v) { v[inbox].removeAt(0); }},
        Edit{"Reordered", [](auto&, Store::Views& v) { v[inbox].move(2, 0); }},
        Edit{"SameIdTwiceWithOtherTitles", [](auto&, Store::Views& v) {
            // The twin keeps the id and differs only in its title. Bytes looked up by id alone
            // would give both tasks the same title.
            TaskItem twin = v[inbox][0];
            twin.title = QStringLiteral("twin");
            v[inbox].append(twin);
        }},
        Edit{"ViewEmptied", [](auto&, Store::Views& v) { v[inbox].clear(); }},
        Edit{"ViewAddedAndOneGone", [](auto&, Store::Views& v) {
            // One key goes and another comes, so the views that stay get new neighbours in the
            // encoded object.
            v.remove(QStringLiteral("done"));
            v.insert(QStringLiteral("search"), viewsFrom({{QStringLiteral("s"), {QStringLiteral("A"), QStringLiteral("S")}}}).value(QStringLiteral("s")));
        }},
        Edit{"AllViewsGone", [](auto&, Store::Views& v) { v.clear(); }},
        Edit{"StateGone", [](std::optional<State>& s, auto&) { s.reset(); }},
        Edit{"StateChanged", [](std::optional<State>& s, auto&) { s->rev = 5; }},
        // A copy equal in every field, in an array of its own: the bytes may be reused, the result
        // must not change.
        Edit{"ReplacedByEqualCopies", [](auto&, Store::Views& v) {
            for (auto view = v.begin(); view != v.end(); ++view)
                view.value() = QList<TaskItem>(view.value().cbegin(), view.value().cend());
        }}),
    [](const testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

// A long run of random edits of the kinds the store makes, each encoding compared with a fresh one.
TEST(KeptEncoder, RandomEditsAlwaysGiveTheBytesOfAFreshEncoding)
{
    // The seed is fixed and the standard defines this generator's output, so a failing step can be
    // reached again.
    std::mt19937 random(20261226);
    const QStringList keys{QStringLiteral("inbox"), QStringLiteral("list:1"), QStringLiteral("done"), QStringLiteral("search")};
    Store::Views views;
    std::optional<State> state = stateWithRev(1);
    KeptEncoder encoder;
    int made = 0;
    for (int step = 0; step < 600; ++step) {
        // Indexing adds the key if it is absent, so a view joins the cache the first time it is
        // picked.
        QList<TaskItem>& view = views[keys[int(random() % keys.size())]];
        const auto any = [&] { return qsizetype(random() % view.size()); };
        // An empty view can only be inserted into: any() would divide by zero there, and the other
        // cases need a task to work on.
        switch (view.isEmpty() ? 0 : random() % 7) {
        case 0: view.insert(view.isEmpty() ? 0 : any(), taskNamed(QStringLiteral("T%1").arg(made++))); break;
        case 1: view.removeAt(any()); break;
        case 2: view[any()].title += u'!'; break;
        case 3: view[any()].done = !view[any()].done; break;
        case 4: view.move(any(), any()); break;
        // Puts a second copy of a task into the same view; a later edit may then change just one
        // of the two.
        case 5: view.append(view[any()]); break;
        case 6: view[any()].note = QStringLiteral("n%1").arg(step); break;
        }
        // The state changes at steps 0, 50, 100 and so on, and stays the same in between while the
        // views change.
        if (step % 50 == 0)
            state->rev = step;
        ASSERT_EQ(encoder.encode(state, views), expected(state, views)) << "at step " << step;
    }
    // After clear there is nothing left to reuse, and the encoder must still produce the complete
    // bytes.
    encoder.clear();
    EXPECT_EQ(encoder.encode(state, views), expected(state, views));
}

}  // namespace

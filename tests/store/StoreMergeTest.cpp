/*
 * Runs adoptOfflineCopy on pairs of folders and compares the files of both with what is expected
 * afterwards. Folders are described as maps from file name to content, written to a temporary
 * directory before the merge and read back after it. The table covers single merges, including
 * damaged files on either side; the fixture at the end resumes merges that stopped halfway and
 * compares them with an undisturbed run. Throughout, the session file stays in the source, while
 * drafts and queued changes go to the target.
 */
#include "StoreTestSupport.h"

namespace {

const QString kept = QStringLiteral("kept.json");
const QString pending = QStringLiteral("pending.json");
const QString me = QStringLiteral("me.json");
// Belongs to the source folder: no row expects it to be moved, and on its own it gives the merge
// nothing to do.
const QString session = QStringLiteral("session-0123.json");

QString draft(const char* task)
{
    // The id is in upper case without braces. Names are compared exactly, so the spelling has to
    // match what the merge writes.
    return QStringLiteral("draft-") + uuidFor(QLatin1String(task)).toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
}

// A draft is stored as a JSON string, which is why plain words such as "not json" serve as an
// unreadable draft below.
QByteArray text(const char* note)
{
    return json::encode(QString::fromUtf8(note));
}

// In a queue, "C2:T4" stands for the change C2 made to the task T4; two entries with the same
// change are one and the same.
QStringList changes(std::initializer_list<const char*> specs)
{
    QStringList list;
    for (const char* shape : specs)
        list.push_back(QString::fromLatin1(shape));
    return list;
}

// The part before the @ settles which task it is, and the rest tells its copies apart: T1@src and
// T1@dst are the same task from two folders.
QStringList tasks(std::initializer_list<const char*> specs)
{
    return changes(specs);
}

struct MergeCase {
    const char* name;
    Files source;
    Files target;
    // Whether the merge is expected to throw a DiskError; the two maps after it are compared in
    // either case.
    bool fails;
    Files sourceAfter;
    Files targetAfter;
};

void PrintTo(const MergeCase& c, std::ostream* out)
{
    *out << c.name;
}

// One pair of folders, the merge run from source into target, and every file of both afterwards.
class AdoptOfflineCopy : public ::testing::TestWithParam<MergeCase> {};

TEST_P(AdoptOfflineCopy, Table)
{
    const MergeCase& c = GetParam();
    QTemporaryDir temp;
    const Disk source(temp.path() + QStringLiteral("/offline"));
    const Disk target(temp.path() + QStringLiteral("/offline-account"));
    writeFiles(source.dir(), c.source);
    // For a row without target files the test puts nothing in place, so the merge has to manage
    // with a target that holds no data yet.
    if (!c.target.isEmpty())
        writeFiles(target.dir(), c.target);

    bool failed = false;
    try {
        // Only a DiskError counts as the expected failure, and it must carry a description; any
        // other exception fails the test.
        adoptOfflineCopy(source, target);
    } catch (const DiskError& error) {
        failed = true;
        EXPECT_FALSE(error.description().isEmpty());
    }

    EXPECT_EQ(failed, c.fails);
    // A file set aside has the time in its name, which no row can know beforehand, so both sides
    // are masked before they are compared. After a failed merge this also shows that neither
    // folder was touched.
    EXPECT_EQ(withSetAsideTimesMasked(readFiles(source.dir())), withSetAsideTimesMasked(c.sourceAfter));
    EXPECT_EQ(withSetAsideTimesMasked(readFiles(target.dir())), withSetAsideTimesMasked(c.targetAfter));
}

// The name a file of that name gets when it is set aside, as withSetAsideTimesMasked writes it.
QString setAside(const QString& name)
{
    // Drops the five characters of ".json" before adding the rest: kept.json becomes
    // unreadable-kept-*.json.
    return QStringLiteral("unreadable-") + name.chopped(5) + QStringLiteral("-*.json");
}

// Has to stand below the file names, since constants of one file are initialized in the order they
// are defined. After a successful merge only the session file is left of this; me.json is removed
// from the source without being carried over.
const Files sourceWithEverything = {
    {kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T1@src"})}})},
    {pending, pendingJson(changes({"C1:T1"}))},
    {me, meJson(42)},
    {draft("T1"), text("source draft")},
    {session, "42"},
};

// Queues are joined with the target's changes first: C1 C4 in the target and C2 C1 C3 in the
// source give C1 C4 C2 C3. If the target has no queued changes, a readable source cache replaces
// its cache whole; otherwise the source wins only for tasks its own queue changes. Damage is
// treated by what would be lost: a corrupt cache counts as none, a corrupt target queue is set
// aside as empty, but a corrupt source queue stops the merge with both folders unchanged. A target
// without a queue file gets an empty one even when only a draft moves.
INSTANTIATE_TEST_SUITE_P(
    Store, AdoptOfflineCopy,
    ::testing::Values(
        MergeCase{"ASourceWithOnlySessionFilesIsLeftAlone", {{session, "42"}}, {}, false, {{session, "42"}}, {}},
        MergeCase{"AFileSetAsideInTheSourceStaysThere",
                  {{QStringLiteral("unreadable-pending-20240501T120000Z.json"), "[{"}, {session, "42"}},
                  {{pending, pendingJson(changes({"C1:T1"}))}},
                  false,
                  {{QStringLiteral("unreadable-pending-20240501T120000Z.json"), "[{"}, {session, "42"}},
                  {{pending, pendingJson(changes({"C1:T1"}))}}},
        MergeCase{"OnlyADraftMovesAndTheTargetGetsItsOwnQueue",
                  {{draft("T1"), text("long note")}},
                  {{kept, keptJson(2, {{QStringLiteral("inbox"), tasks({"T2@dst"})}})}},
                  false,
                  {},
                  {{kept, keptJson(2, {{QStringLiteral("inbox"), tasks({"T2@dst"})}})},
                   {draft("T1"), text("long note")},
                   {pending, pendingJson({})}}},
        MergeCase{"TheSameChangeInBothQueuesIsKeptOnceAtTheTargetsPlace",
                  {{pending, pendingJson(changes({"C2:T2", "C1:T1", "C3:T3"}))}, {session, "42"}},
                  {{pending, pendingJson(changes({"C1:T1", "C4:T4"}))}},
                  false,
                  {{session, "42"}},
                  {{pending, pendingJson(changes({"C1:T1", "C4:T4", "C2:T2", "C3:T3"}))}}},
        MergeCase{"AnEmptyTargetQueueTakesTheSourceCacheWhole",
                  {{kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T1@src"})}})}, {pending, pendingJson(changes({"C1:T1"}))}},
                  {{kept, keptJson(9, {{QStringLiteral("inbox"), tasks({"T2@dst"})}, {QStringLiteral("done"), tasks({"T3@dst"})}})},
                   {pending, pendingJson({})}},
                  false,
                  {},
                  {{kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T1@src"})}})}, {pending, pendingJson(changes({"C1:T1"}))}}},
        MergeCase{"TasksChangedByTheSourceQueueTakeTheSourceCopyInEveryView",
                  {{kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T4@src", "T2@src", "T1@src"})},
                                       {QStringLiteral("done"), tasks({"T1@src"})}})},
                   {pending, pendingJson(changes({"C1:T1", "C2:T2"}))}},
                  {{kept, keptJson(7, {{QStringLiteral("inbox"), tasks({"T3@dst", "T1@dst", "T2@dst"})},
                                       {QStringLiteral("list:1"), tasks({"T1@dst", "T4@dst"})}})},
                   {pending, pendingJson(changes({"C9:T9"}))}},
                  false,
                  {},
                  // inbox: the source's changed tasks first, then the target's others; list:1 only in
                  // the target loses T1; done only in the source keeps only its changed tasks.
                  {{kept, keptJson(7, {{QStringLiteral("inbox"), tasks({"T2@src", "T1@src", "T3@dst"})},
                                       {QStringLiteral("list:1"), tasks({"T4@dst"})},
                                       {QStringLiteral("done"), tasks({"T1@src"})}})},
                   {pending, pendingJson(changes({"C9:T9", "C1:T1", "C2:T2"}))}}},
        MergeCase{"ATargetQueueWithoutATargetCacheMergesIntoTheSourceCache",
                  {{kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T5@src", "T1@src"})}})},
                   {pending, pendingJson(changes({"C1:T1"}))}},
                  {{pending, pendingJson(changes({"C9:T9"}))}},
                  false,
                  {},
                  {{kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T1@src", "T5@src"})}})},
                   {pending, pendingJson(changes({"C9:T9", "C1:T1"}))}}},
        MergeCase{"WithoutASourceCacheTheTargetCacheStaysAndIsNotEvenRead",
                  {{pending, pendingJson(changes({"C1:T1"}))}, {me, meJson(42)}},
                  {{kept, "{broken"}, {me, meJson(7)}},
                  false,
                  {},
                  {{kept, "{broken"}, {me, meJson(7)}, {pending, pendingJson(changes({"C1:T1"}))}}},
        MergeCase{"TheSourceDraftReplacesTheTargetDraftOfTheSameTask",
                  {{draft("T1"), text("newer")}},
                  {{draft("T1"), text("older")}, {draft("T2"), text("other")}},
                  false,
                  {},
                  {{draft("T1"), text("newer")}, {draft("T2"), text("other")}, {pending, pendingJson({})}}},
        // One damaged file of the target must not stop every later merge: it is set aside.
        MergeCase{"ACorruptTargetCacheIsSetAsideAndCountsAsNone", sourceWithEverything,
                  {{kept, "{\"views\":"}, {pending, pendingJson(changes({"C9:T9"}))}},
                  false,
                  {{session, "42"}},
                  {{setAside(kept), "{\"views\":"},
                   {kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T1@src"})}})},
                   {draft("T1"), text("source draft")},
                   {pending, pendingJson(changes({"C9:T9", "C1:T1"}))}}},
        MergeCase{"ACorruptTargetQueueIsSetAsideAndCountsAsEmpty", sourceWithEverything, {{pending, "[{]"}},
                  false,
                  {{session, "42"}},
                  {{setAside(pending), "[{]"},
                   {kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T1@src"})}})},
                   {draft("T1"), text("source draft")},
                   {pending, pendingJson(changes({"C1:T1"}))}}},
        MergeCase{"ACorruptSourceQueueStopsBeforeAnythingIsWritten",
                  {{pending, R"([{"id":"x"}])"}, {draft("T1"), text("a")}},
                  {},
                  true,
                  {{pending, R"([{"id":"x"}])"}, {draft("T1"), text("a")}},
                  {}},
        MergeCase{"ACorruptSourceCacheCountsAsNone",
                  {{kept, R"({"state":{}})"}, {pending, pendingJson(changes({"C1:T1"}))}},
                  {{kept, keptJson(7, {{QStringLiteral("inbox"), tasks({"T2@dst"})}})}},
                  false,
                  {},
                  {{kept, keptJson(7, {{QStringLiteral("inbox"), tasks({"T2@dst"})}})}, {pending, pendingJson(changes({"C1:T1"}))}}},
        MergeCase{"AnUnreadableSourceDraftIsSetAsideIntoTheTarget",
                  {{kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T1@src"})}})},
                   {pending, pendingJson(changes({"C1:T1"}))},
                   {draft("T1"), "not json"},
                   {draft("T2"), text("readable")}},
                  {{pending, pendingJson(changes({"C9:T9"}))}},
                  false,
                  {},
                  {{kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T1@src"})}})},
                   {setAside(draft("T1")), "not json"},
                   {draft("T2"), text("readable")},
                   {pending, pendingJson(changes({"C9:T9", "C1:T1"}))}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdoptOfflineCopyDrafts, AnUnreadableTargetDraftIsSetAsideBeforeItIsReplaced)
{
    QTemporaryDir temp;
    const Disk source(temp.path() + QStringLiteral("/offline"));
    const Disk target(temp.path() + QStringLiteral("/offline-account"));
    writeFiles(source.dir(), {{draft("T1"), text("newer")}});
    // A JSON string without its closing quote, so the target's draft cannot be read. The source
    // has a good draft of the same task, which is to take this very name.
    writeFiles(target.dir(), {{draft("T1"), "\"cut off"}});

    adoptOfflineCopy(source, target);

    Files files = readFiles(target.dir());
    // take removes each expected file from the map, so the one entry left over must be the draft
    // that was set aside.
    EXPECT_EQ(files.take(draft("T1")), text("newer"));
    EXPECT_EQ(files.take(pending), pendingJson({}));
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.firstKey().startsWith(QStringLiteral("unreadable-draft-")));
    // Setting aside renames the damaged draft and keeps its bytes as they were.
    EXPECT_EQ(files.first(), QByteArray("\"cut off"));
    // The draft was moved, not copied: none may stay behind in the source.
    EXPECT_FALSE(hasDrafts(source.dir()));
}

// A merge that stopped part of the way, then run again, must end where an uninterrupted one ends.
class AdoptOfflineCopyAgain : public ::testing::Test {
protected:
    // C1 changes T1, which both caches hold, and C2 changes T4, which only the source has. There
    // are two drafts, so that a merge can stop between them.
    const Files source = {
        {kept, keptJson(1, {{QStringLiteral("inbox"), tasks({"T2@src", "T1@src"})}, {QStringLiteral("done"), tasks({"T4@src"})}})},
        {pending, pendingJson(changes({"C1:T1", "C2:T4"}))},
        {me, meJson(42)},
        {draft("T1"), text("draft one")},
        {draft("T2"), text("draft two")},
        {session, "42"},
    };
    // The queued C7 keeps the target's queue from being empty, so the caches are really merged.
    // The old draft of T1 is there to be replaced.
    const Files target = {
        {kept, keptJson(5, {{QStringLiteral("inbox"), tasks({"T1@dst", "T3@dst"})}, {QStringLiteral("list:2"), tasks({"T2@dst"})}})},
        {pending, pendingJson(changes({"C7:T7"}))},
        {me, meJson(42)},
        {draft("T1"), text("old draft")},
    };

    QTemporaryDir temp;

    // Merges the same two folders without interruption and returns the source first, then the
    // target. Its folders have names of their own, so the run does not disturb the resumed merge
    // in the same temporary directory. The result serves as the expectation, and no test has to
    // spell it out.
    std::pair<Files, Files> cleanRun()
    {
        const Disk from(temp.path() + QStringLiteral("/clean"));
        const Disk into(temp.path() + QStringLiteral("/clean-account"));
        writeFiles(from.dir(), source);
        writeFiles(into.dir(), target);
        adoptOfflineCopy(from, into);
        return {readFiles(from.dir()), readFiles(into.dir())};
    }
};

TEST_F(AdoptOfflineCopyAgain, AfterTheCacheAndOneDraftWereMoved)
{
    const auto [cleanSource, cleanTarget] = cleanRun();
    const Disk from(temp.path() + QStringLiteral("/offline"));
    const Disk into(temp.path() + QStringLiteral("/offline-account"));
    // Where the merge stood when it stopped at the second draft: the cache merged, the first draft
    // moved, the queues not yet joined.
    Files partTarget = target;
    // The cache in the target is already the merged one, and the second run merges the source into
    // it again. That must change nothing: T1@src is taken out of the inbox and put back at the
    // front, where it already was.
    partTarget[kept] = cleanTarget[kept];
    partTarget[draft("T1")] = source[draft("T1")];
    Files partSource = source;
    // A moved draft exists only in the target. The second run must not take its absence from the
    // source as a reason to delete it there.
    partSource.remove(draft("T1"));
    // The source's queue is still complete at this point. It has to stay until the target's queue
    // is written, because the second run needs it to know which tasks the source changed.
    writeFiles(into.dir(), partTarget);
    writeFiles(from.dir(), partSource);

    adoptOfflineCopy(from, into);

    // Compared without masking: no file here is damaged, so none is set aside under a name with a
    // time in it.
    EXPECT_EQ(readFiles(from.dir()), cleanSource);
    EXPECT_EQ(readFiles(into.dir()), cleanTarget);
}

TEST_F(AdoptOfflineCopyAgain, AfterTheQueueWasWrittenButBeforeTheSourceWasEmptied)
{
    const auto [cleanSource, cleanTarget] = cleanRun();
    const Disk from(temp.path() + QStringLiteral("/offline"));
    const Disk into(temp.path() + QStringLiteral("/offline-account"));
    // Where the merge stood when it stopped: the target complete, the source's data files still there.
    writeFiles(into.dir(), cleanTarget);
    // The drafts are missing because they had been moved before the queue was written. C1 and C2
    // are now in both queues and must not be added a second time: the target keeps C7 C1 C2.
    writeFiles(from.dir(), {{kept, source[kept]}, {pending, source[pending]}, {me, source[me]}, {session, "42"}});

    adoptOfflineCopy(from, into);

    // The second run still has to finish the clearing, leaving only the session file in the
    // source.
    EXPECT_EQ(readFiles(from.dir()), cleanSource);
    EXPECT_EQ(readFiles(into.dir()), cleanTarget);
}

}  // namespace

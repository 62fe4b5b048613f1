/*
 * Starts a Store against prepared folders and keychain items, then checks what it reads back, what
 * it writes and which folder it works in. Data lies in a root folder until the account is known. A
 * session file in the root, named from server and token, holds the account id and sends a later
 * start to the account's folder. Start and claim() both bring root data into that folder, and
 * restore() loads the files of the current folder into memory. Folders and keychain must be filled
 * before make(), because the store has already read them when it returns.
 */
#include "StoreTestSupport.h"

#include <QSignalSpy>

namespace {

// Goes into the expected session file names, so it must be the server that the stores made by
// StoreWorld use without a stored one.
const QString server = QStringLiteral("https://tasks.example");
// Compared whole with message(), so a change of wording in the store has to be made here too.
const QString restoreFailed =
    QStringLiteral("Couldn’t restore older changes. They’re still on this device. Restart to retry.");

// Callers pass names such as T1@root, where the part after the @ tells which folder, or memory,
// the task was put in. A failed comparison thus shows which source was read.
ViewSpec inboxOf(const QString& task)
{
    return {{QStringLiteral("inbox"), {task}}};
}

// The four states a store can start in.
enum class Where { Root, Account, Given };

// The three flags after the name set up the start; disk, detached and restoredTask are what the
// store must then report.
struct StartCase {
    const char* name;
    bool giveDisk;
    bool tokenInKeychain;
    bool sessionFile;
    Where disk;
    bool detached;
    std::optional<QString> restoredTask;  // the task of the folder that was restored, if any
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoreStartStates : public ::testing::TestWithParam<StartCase> {};

TEST_P(StoreStartStates, Table)
{
    const StartCase& c = GetParam();
    StoreWorld world;
    QTemporaryDir given;
    // All three folders hold data in each case, under different task names. A store that opens the
    // wrong folder then shows the wrong task instead of merely an empty view.
    writeFiles(world.rootDir(), {{QStringLiteral("kept.json"), keptJson(1, inboxOf(QStringLiteral("T1@root")))}});
    // Only this folder gets me.json and pending.json, so one pending change, waiting() and a known
    // me() are the marks of the account folder at the end of the test.
    writeFiles(world.account(42).dir(), {{QStringLiteral("kept.json"), keptJson(2, inboxOf(QStringLiteral("T2@account")))},
                                         {QStringLiteral("me.json"), meJson(42)},
                                         {QStringLiteral("pending.json"), pendingJson({QStringLiteral("C1:T2")})}});
    writeFiles(given.path(), {{QStringLiteral("kept.json"), keptJson(3, inboxOf(QStringLiteral("T3@given")))}});
    if (c.tokenInKeychain)
        world.signIn(QStringLiteral("tok"));
    if (c.sessionFile)
        world.writeSessionFile(QStringLiteral("tok"), "42");

    // A store given a Disk works there; without one it starts from the world's root and may go on
    // to an account folder.
    auto store = c.giveDisk ? world.make(Disk(given.path())) : world.make();

    const Disk expected = c.disk == Where::Root ? world.root() : c.disk == Where::Account ? world.account(42) : Disk(given.path());
    EXPECT_EQ(store->disk(), expected);
    // The root does not follow the disk: with account 42 open, disk() is account(42) while root()
    // is still the world's root. For a given directory the two are equal.
    EXPECT_EQ(store->root(), c.giveDisk ? Disk(given.path()) : world.root());
    EXPECT_EQ(store->usesKeychain(), !c.giveDisk);
    EXPECT_EQ(store->detached(), c.detached);
    // The last case has a token in the keychain as well, yet token() must be empty there because a
    // disk was given.
    EXPECT_EQ(store->token(), c.tokenInKeychain && !c.giveDisk ? std::optional<QString>(QStringLiteral("tok")) : std::nullopt);
    EXPECT_FALSE(store->restoring());
    EXPECT_FALSE(store->message().has_value());
    if (c.restoredTask) {
        EXPECT_EQ(specOf(store->views()), inboxOf(*c.restoredTask));
        EXPECT_EQ(store->loaded(), QSet<QString>{QStringLiteral("inbox")});
    } else {
        // Reached by SignedOut. The root's kept.json exists on disk, but a detached start must
        // leave it unloaded.
        EXPECT_TRUE(store->views().isEmpty());
        EXPECT_FALSE(store->state().has_value());
    }
    const bool account = c.disk == Where::Account;
    EXPECT_EQ(store->pending().size(), account ? 1 : 0);
    EXPECT_EQ(store->waiting(), account);
    EXPECT_EQ(store->me().has_value(), account);
}

// A session file counts only together with a token: SignedOut has one and still ends in the root.
// With "tok" and "42" in place, SignedInAccountKnown opens account 42 and shows T2@account alone;
// the root's T1@root, which has no pending.json beside it, does not appear. The generated names
// must be unique and made of letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Store, StoreStartStates,
    ::testing::Values(
        StartCase{"SignedOut", false, false, true, Where::Root, true, std::nullopt},
        StartCase{"SignedInAccountKnown", false, true, true, Where::Account, false, QStringLiteral("T2@account")},
        StartCase{"SignedInAccountNotYetKnown", false, true, false, Where::Root, false, QStringLiteral("T1@root")},
        StartCase{"GivenDirectoryNeverHasAToken", true, true, true, Where::Given, false, QStringLiteral("T3@given")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreStartup, AGivenDiskNeitherReadsNorWritesTheTokenAndDoesNotWriteTheServer)
{
    StoreWorld world;
    QTemporaryDir given;
    world.signIn(QStringLiteral("tok"));
    world.keychain->items.insert(QStringLiteral("server"), "https://stored.example");

    auto store = world.make(Disk(given.path()));

    EXPECT_EQ(store->server(), QStringLiteral("https://stored.example"));
    // Looks at the recorded reads, since an empty token() alone would not show that the keychain
    // item was left untouched.
    EXPECT_FALSE(world.keychain->reads.contains(QStringLiteral("token")));
    // Neither signIn() nor the insert into items is recorded as a write, so an entry here could
    // only come from the store.
    EXPECT_TRUE(world.keychain->writes.isEmpty());
}

TEST(StoreStartup, TheKeychainTokenIsWrittenBackThroughTheSetter)
{
    StoreWorld world;
    world.signIn(QStringLiteral("tok"));

    auto store = world.make();

    using Write = QPair<QString, std::optional<QByteArray>>;
    // Compares the whole list: exactly one write, carrying the same bytes that were read, and none
    // for another item such as the server.
    EXPECT_EQ(world.keychain->writes, (QList<Write>{{QStringLiteral("token"), QByteArray("tok")}}));
}

TEST(StoreStartup, ATokenThatIsNotUtf8IsDeletedAndTheStoreStartsSignedOut)
{
    StoreWorld world;
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so the decoding must fail.
    world.keychain->items.insert(QStringLiteral("token"), QByteArray("\xff\xfe", 2));

    auto store = world.make();

    EXPECT_FALSE(store->token().has_value());
    EXPECT_TRUE(store->detached());
    // The item has to go from the keychain too, or the next start would meet the same undecodable
    // bytes.
    EXPECT_FALSE(world.keychain->items.contains(QStringLiteral("token")));
}

struct ThemeCase {
    const char* name;
    std::optional<QByteArray> item;
    bool dark;
};

void PrintTo(const ThemeCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoreStartTheme : public ::testing::TestWithParam<ThemeCase> {};

// What counts is that the item decodes as text, not what it says: even "no" turns the theme on. A
// missing or undecodable item leaves it off.
TEST_P(StoreStartTheme, AnyTextTurnsTheDarkThemeOn)
{
    StoreWorld world;
    if (GetParam().item)
        world.keychain->items.insert(QStringLiteral("darkTheme"), *GetParam().item);
    auto store = world.make();
    EXPECT_EQ(store->darkTheme(), GetParam().dark);
}

// In NotUtf8, 0xc3 announces a two-byte character, but 0x28 is not a valid second byte.
INSTANTIATE_TEST_SUITE_P(Store, StoreStartTheme,
                         ::testing::Values(ThemeCase{"NoItem", std::nullopt, false}, ThemeCase{"One", QByteArray("1"), true},
                                           ThemeCase{"OtherText", QByteArray("no"), true},
                                           ThemeCase{"NotUtf8", QByteArray("\xc3\x28", 2), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter is the content of the session file, where a plain account id such as 42 is
// expected.
class StoreCorruptSessionFile : public ::testing::TestWithParam<QByteArray> {};

// An unreadable id is treated like an account that is not known yet: the store stays signed in,
// restores the root and reports nothing.
TEST_P(StoreCorruptSessionFile, WorksInTheRootWithoutAMessage)
{
    StoreWorld world;
    world.signIn(QStringLiteral("tok"));
    world.writeSessionFile(QStringLiteral("tok"), GetParam());
    writeFiles(world.rootDir(), {{QStringLiteral("kept.json"), keptJson(1, inboxOf(QStringLiteral("T1@root")))}});

    auto store = world.make();

    EXPECT_EQ(store->disk(), world.root());
    EXPECT_FALSE(store->detached());
    EXPECT_FALSE(store->message().has_value());
    EXPECT_EQ(specOf(store->views()), inboxOf(QStringLiteral("T1@root")));
}

// None of these is a bare whole number. A parser that stopped at the first odd character would
// accept "42x" as 42 and "4.5" as 4 and open a wrong folder.
INSTANTIATE_TEST_SUITE_P(Store, StoreCorruptSessionFile,
                         ::testing::Values(QByteArray("42x"), QByteArray("\"42\""), QByteArray("4.5"), QByteArray()));

TEST(StoreStartup, ASessionFileOfAnotherServerIsNotUsed)
{
    StoreWorld world;
    world.signIn(QStringLiteral("tok"));
    // The server is part of the file name, so this file lies in the root under a name that the
    // store does not look for.
    world.writeSessionFile(QStringLiteral("tok"), "42", QStringLiteral("https://other.example"));

    auto store = world.make();

    EXPECT_EQ(store->disk(), world.root());
}

TEST(StoreStartup, TheAccountFolderOpensEvenWhenItDoesNotExistYet)
{
    StoreWorld world;
    world.signIn(QStringLiteral("tok"));
    world.writeSessionFile(QStringLiteral("tok"), "42");

    auto store = world.make();

    EXPECT_EQ(store->disk(), world.account(42));
    // Opening the folder only selects its path. Starting must not create an empty folder, and a
    // missing one restores as empty.
    EXPECT_FALSE(world.account(42).exists());
    EXPECT_TRUE(store->views().isEmpty());
    EXPECT_FALSE(store->detached());
}

TEST(StoreStartup, RootDataIsMergedIntoTheAccountFolderAndRestored)
{
    StoreWorld world;
    world.signIn(QStringLiteral("tok"));
    world.writeSessionFile(QStringLiteral("tok"), "42");
    // The merge has to run before the restore: C2 exists only in the root and C1 only in the
    // account folder, yet both must be in pending() right after the start.
    writeFiles(world.rootDir(), {{QStringLiteral("pending.json"), pendingJson({QStringLiteral("C2:T2")})},
                                 {QStringLiteral("me.json"), meJson(42)}});
    writeFiles(world.account(42).dir(), {{QStringLiteral("pending.json"), pendingJson({QStringLiteral("C1:T1")})}});

    auto store = world.make();

    EXPECT_EQ(changeNames(store->pending(), {QStringLiteral("C1"), QStringLiteral("C2")}),
              (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
    EXPECT_TRUE(store->waiting());
    // Only the session file stays in the root.
    EXPECT_EQ(QStringList(readFiles(world.rootDir()).keys()), QStringList{sessionFileName(server, QStringLiteral("tok"))});
}

TEST(StoreStartup, AFailedMergeIsReportedAndTheStoreWorksInTheRootUntilTheNextStartMerges)
{
    StoreWorld world;
    world.signIn(QStringLiteral("tok"));
    world.writeSessionFile(QStringLiteral("tok"), "42");
    // Includes the session file, so the later comparison with the whole root shows that the failed
    // merge moved, changed and added nothing.
    const Files root = {{QStringLiteral("pending.json"), pendingJson({QStringLiteral("C2:T2")})},
                        {QStringLiteral("kept.json"), keptJson(3, inboxOf(QStringLiteral("T2@root")))},
                        {QStringLiteral("me.json"), meJson(42)},
                        {sessionFileName(server, QStringLiteral("tok")), "42"}};
    writeFiles(world.rootDir(), root);
    // Puts an obstacle at the folder's path, which the QFile::remove() below clears again before
    // the second start.
    blockFolder(world.account(42).dir());

    auto store = world.make();

    EXPECT_EQ(store->message(), std::optional<QString>(restoreFailed));
    EXPECT_EQ(store->disk(), world.root());
    EXPECT_EQ(specOf(store->views()), inboxOf(QStringLiteral("T2@root")));
    EXPECT_EQ(changeNames(store->pending(), {QStringLiteral("C2")}), QStringList{QStringLiteral("C2")});
    // Missing, so that the refresh fetches the account and claims its folder.
    EXPECT_FALSE(store->me());
    EXPECT_EQ(readFiles(world.rootDir()), root);

    // Ends the first store before the folders change. Assigning the new store directly would
    // construct it while the old one was still alive on the same root.
    store.reset();
    QFile::remove(world.account(42).dir());
    writeFiles(world.account(42).dir(), {{QStringLiteral("pending.json"), pendingJson({QStringLiteral("C1:T1")})}});
    store = world.make();
    EXPECT_FALSE(store->message().has_value());
    EXPECT_EQ(store->disk(), world.account(42));
    EXPECT_EQ(changeNames(store->pending(), {QStringLiteral("C1"), QStringLiteral("C2")}),
              (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
}

TEST(StoreRestore, LoadedHoldsExactlyTheRestoredViewKeys)
{
    StoreWorld world;
    QTemporaryDir given;
    // The inbox is kept without tasks on purpose: an empty view still counts as loaded. The state
    // is absent, so state() must stay without a value.
    writeFiles(given.path(), {{QStringLiteral("kept.json"), keptJson(std::nullopt, {{QStringLiteral("inbox"), {}},
                                                                                    {QStringLiteral("done"), {QStringLiteral("T1@a")}}})}});
    auto store = world.make(Disk(given.path()));
    // make() has already restored the given folder once. These values differ from that result, so
    // the next restore shows what it replaces (the loaded keys) and what it leaves (the offsets).
    store->setLoaded({QStringLiteral("list:9")});
    store->setNextOffsets({{QStringLiteral("done"), 50}});

    store->restore();

    EXPECT_EQ(store->loaded(), (QSet<QString>{QStringLiteral("inbox"), QStringLiteral("done")}));
    EXPECT_FALSE(store->state().has_value());
    // Paging is left as it was.
    EXPECT_EQ(store->nextOffsets().value(QStringLiteral("done")), 50);
}

// Checked off less than a second before the last store ended: its tick never came.
TEST(StoreRestore, ADoneTaskInAnOpenViewIsLeftOut)
{
    StoreWorld world;
    QTemporaryDir given;
    Store::Views views = viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("A"), QStringLiteral("B")}},
                                    {QStringLiteral("list:3"), {QStringLiteral("C")}},
                                    {QStringLiteral("done"), {QStringLiteral("A")}},
                                    {QStringLiteral("search"), {QStringLiteral("A"), QStringLiteral("C")}}});
    // A and C become done, B stays open. The inbox therefore shrinks from A, B to B, and list:3
    // loses C but remains as an empty view. The done and search views keep their done tasks.
    for (QList<TaskItem>& view : views) {
        for (TaskItem& task : view)
            task.done = task.title != QLatin1String("B");
    }
    // Encoded from the views themselves, because a ViewSpec has only keys and task names and could
    // not carry the done flags.
    writeFiles(given.path(), {{QStringLiteral("kept.json"), json::encode(Store::Kept{std::nullopt, views})}});

    auto store = world.make(Disk(given.path()));

    EXPECT_EQ(specOf(store->views()), (ViewSpec{{QStringLiteral("inbox"), {QStringLiteral("B")}},
                                                {QStringLiteral("list:3"), {}},
                                                {QStringLiteral("done"), {QStringLiteral("A")}},
                                                {QStringLiteral("search"), {QStringLiteral("A"), QStringLiteral("C")}}}));
}

// After the files come the expectations: whether state and me have values, and how many views and
// pending changes there are. The number of views counts keys, not tasks.
struct RestoreCase {
    const char* name;
    Files files;
    bool state;
    int views;
    bool me;
    int pending;
    bool queueSetAside = false;
};

void PrintTo(const RestoreCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoreRestoreFiles : public ::testing::TestWithParam<RestoreCase> {};

// An unreadable queue is set aside at once; the other files stay as they are.
TEST_P(StoreRestoreFiles, AMissingOrUnreadableFileLoadsAsEmpty)
{
    const RestoreCase& c = GetParam();
    StoreWorld world;
    QTemporaryDir given;
    auto store = world.make(Disk(given.path()));
    // Memory is filled with values found in none of the files, so anything left over from before
    // the restore is noticed. This happens while detached, and NoFiles depends on the folder still
    // being empty afterwards.
    store->setDetached(true);
    store->setState(stateWithRev(8));
    store->setViews(viewsFrom(inboxOf(QStringLiteral("T9@memory"))));
    store->setMe(json::decode<Me>(meJson(1)));
    store->setPending({changeNamed(QStringLiteral("C9:T9"))});
    store->setDetached(false);
    writeFiles(given.path(), c.files);
    // Taken before the restore, as the base from which the expected folder content is built.
    const Files before = readFiles(given.path());

    store->restore();

    EXPECT_EQ(store->state().has_value(), c.state);
    EXPECT_EQ(store->views().size(), c.views);
    EXPECT_EQ(store->me().has_value(), c.me);
    EXPECT_EQ(store->pending().size(), c.pending);
    EXPECT_EQ(store->waiting(), c.pending > 0);
    // An unreadable queue keeps its bytes and only changes its name: take() removes pending.json
    // from the expectation and returns its content for the new entry. The * matches the masked
    // time in the real name.
    Files after = before;
    if (c.queueSetAside)
        after.insert(QStringLiteral("unreadable-pending-*.json"), after.take(QStringLiteral("pending.json")));
    EXPECT_EQ(withSetAsideTimesMasked(readFiles(given.path())), after);
}

// The corrupt files are all valid JSON that does not fit the expected types, such as a number for
// an email. One bad file must not make the restore throw; each loads as empty.
INSTANTIATE_TEST_SUITE_P(
    Store, StoreRestoreFiles,
    ::testing::Values(
        RestoreCase{"AllGood",
                    {{QStringLiteral("kept.json"), keptJson(1, inboxOf(QStringLiteral("T1@a")))},
                     {QStringLiteral("me.json"), meJson(3)},
                     {QStringLiteral("pending.json"), pendingJson({QStringLiteral("C1:T1"), QStringLiteral("C2:T1")})}},
                    true, 1, true, 2},
        RestoreCase{"NoFiles", {}, false, 0, false, 0},
        RestoreCase{"AllCorrupt",
                    {{QStringLiteral("kept.json"), R"({"state":null})"},
                     {QStringLiteral("me.json"), R"({"email":5})"},
                     {QStringLiteral("pending.json"), R"([{"id":1}])"}},
                    false, 0, false, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreRestore, TheQueueIsSetWhileRestoringSoItsFileIsNotRewritten)
{
    StoreWorld world;
    QTemporaryDir given;
    auto store = world.make(Disk(given.path()));
    // Spaces that our writer would never write: a rewrite would show.
    const QByteArray file = " " + pendingJson({QStringLiteral("C1:T1")}) + " ";
    writeFiles(given.path(), {{QStringLiteral("pending.json"), file}});
    // Optional, so that a signal that never came (no value) differs from one that came while
    // restoring() was false.
    std::optional<bool> restoringWhenSet;
    // The lambda runs inside the setter's emit, which makes it possible to see restoring() in the
    // middle of restore().
    QObject::connect(store.get(), &Store::pendingChanged, [&] { restoringWhenSet = store->restoring(); });

    store->restore();

    EXPECT_EQ(restoringWhenSet, std::optional<bool>(true));
    EXPECT_FALSE(store->restoring());
    EXPECT_EQ(store->pending().size(), 1);
    EXPECT_EQ(readFiles(given.path()).value(QStringLiteral("pending.json")), file);
}

// ---- claim ----

struct ClaimWorld {
    // Declared before the store, so it is destroyed after it: the folders and keychain outlive the
    // store that uses them.
    StoreWorld world;
    std::unique_ptr<Store> store;
    Me me = json::decode<Me>(meJson(42));

    // A store signed in with "tok" whose account is not known yet, working in the root.
    ClaimWorld(const Files& root)
    {
        // Token and root files must be there before make(). With a token but no session file, the
        // store starts signed in and in the root, which is where claim() begins.
        world.signIn(QStringLiteral("tok"));
        writeFiles(world.rootDir(), root);
        store = world.make();
    }
    // Gives a null array when the file is missing, which isNull() tells apart from a file that is
    // merely empty.
    QByteArray sessionFile() const
    {
        return readFiles(world.rootDir()).value(sessionFileName(server, QStringLiteral("tok")));
    }
};

TEST(StoreClaim, WithoutAnAccountFolderTheRootMovesWholeAndMemoryStaysAsItIs)
{
    const Files root = {{QStringLiteral("kept.json"), keptJson(1, inboxOf(QStringLiteral("T1@root")))},
                        {QStringLiteral("pending.json"), pendingJson({QStringLiteral("C1:T1")})},
                        {QStringLiteral("session-other.json"), "7"}};
    ClaimWorld claim(root);
    // Makes memory differ from kept.json. If claim() restored after the move, T1@root would
    // replace T1@memory and viewsChanged would fire.
    claim.store->setViews(viewsFrom(inboxOf(QStringLiteral("T1@memory"))));
    QSignalSpy views(claim.store.get(), &Store::viewsChanged);

    claim.store->claim(claim.me);

    EXPECT_EQ(claim.store->disk(), claim.world.account(42));
    // The folder moves with all its files, session-other.json included. The session's own file is
    // not among them, so it must be written to the root only after the move.
    EXPECT_EQ(readFiles(claim.world.account(42).dir()), root);
    EXPECT_EQ(views.count(), 0);
    EXPECT_EQ(specOf(claim.store->views()), inboxOf(QStringLiteral("T1@memory")));
    EXPECT_EQ(QStringList(readFiles(claim.world.rootDir()).keys()),
              QStringList{sessionFileName(server, QStringLiteral("tok"))});
    EXPECT_EQ(claim.sessionFile(), QByteArray("42"));
}

TEST(StoreClaim, WithoutAnyRootFolderOnlyTheSessionFileIsWritten)
{
    ClaimWorld claim({});
    // With nothing to move, claim() must not fail. Writing the session file brings the root folder
    // back, while the account folder stays uncreated.
    removeFile(claim.world.rootDir());

    claim.store->claim(claim.me);

    EXPECT_EQ(claim.store->disk(), claim.world.account(42));
    EXPECT_FALSE(claim.world.account(42).exists());
    EXPECT_EQ(claim.sessionFile(), QByteArray("42"));
}

TEST(StoreClaim, AnExistingAccountFolderIsMergedIntoAndRestored)
{
    ClaimWorld claim({{QStringLiteral("pending.json"), pendingJson({QStringLiteral("C2:T2")})},
                      {QStringLiteral("kept.json"), keptJson(1, inboxOf(QStringLiteral("T2@root")))}});
    writeFiles(claim.world.account(42).dir(), {{QStringLiteral("me.json"), meJson(42)},
                                               {QStringLiteral("pending.json"), pendingJson({QStringLiteral("C1:T1")})},
                                               {QStringLiteral("kept.json"), keptJson(6, inboxOf(QStringLiteral("T1@account")))}});

    // Unlike a plain move, a merge changes what the folder holds, so memory has to be loaded again
    // from the result.
    claim.store->claim(claim.me);

    EXPECT_EQ(claim.store->disk(), claim.world.account(42));
    EXPECT_EQ(changeNames(claim.store->pending(), {QStringLiteral("C1"), QStringLiteral("C2")}),
              (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
    // Both sides contribute to the inbox, the root's task coming first. The state is not mixed:
    // revision 6 comes from the account folder, not 1 from the root.
    EXPECT_EQ(specOf(claim.store->views()),
              (ViewSpec{{QStringLiteral("inbox"), {QStringLiteral("T2@root"), QStringLiteral("T1@account")}}}));
    EXPECT_EQ(claim.store->state()->rev, 6);
    EXPECT_TRUE(claim.store->me().has_value());
    EXPECT_EQ(claim.sessionFile(), QByteArray("42"));
}

TEST(StoreClaim, AFailedMergeLeavesTheRootAndASecondCallRetries)
{
    ClaimWorld claim({});
    // The account folder has to exist, otherwise claim() would move the root whole and never try
    // to read the queue.
    writeFiles(claim.world.account(42).dir(), {{QStringLiteral("pending.json"), pendingJson({})}});
    // A queue the merge cannot read: the session's own unsent changes are never set aside by it.
    const Files root = {{QStringLiteral("pending.json"), QByteArray("[{")}};
    writeFiles(claim.world.rootDir(), root);

    // Here the failure reaches the caller as an exception, whereas a failed merge at start is
    // reported through message().
    EXPECT_THROW(claim.store->claim(claim.me), DiskError);
    EXPECT_EQ(claim.store->disk(), claim.world.root());
    EXPECT_EQ(readFiles(claim.world.rootDir()), root);
    // The session file may appear only after the merge has succeeded, so after the failure there
    // must be none.
    EXPECT_TRUE(claim.sessionFile().isNull());

    // Replaces the broken queue with a readable one. The same store can then claim again, so the
    // failed call must not have marked the account as claimed.
    writeFiles(claim.world.rootDir(), {{QStringLiteral("pending.json"), pendingJson({QStringLiteral("C2:T2")})}});
    claim.store->claim(claim.me);
    EXPECT_EQ(claim.store->disk(), claim.world.account(42));
    EXPECT_EQ(changeNames(claim.store->pending(), {QStringLiteral("C2")}), QStringList{QStringLiteral("C2")});
    EXPECT_EQ(claim.sessionFile(), QByteArray("42"));
}

TEST(StoreClaim, ASecondClaimDoesNothing)
{
    ClaimWorld claim({{QStringLiteral("pending.json"), pendingJson({QStringLiteral("C1:T1")})}});
    claim.store->claim(claim.me);
    // New root data after the first claim would show a second merge, because pending.json would
    // then leave the root.
    writeFiles(claim.world.rootDir(), {{QStringLiteral("pending.json"), pendingJson({QStringLiteral("C2:T2")})}});
    QSignalSpy disk(claim.store.get(), &Store::diskChanged);

    claim.store->claim(claim.me);
    // A different account id changes nothing either: once claimed, the store stays with account
    // 42.
    claim.store->claim(json::decode<Me>(meJson(43)));

    EXPECT_EQ(disk.count(), 0);
    EXPECT_EQ(claim.store->disk(), claim.world.account(42));
    EXPECT_TRUE(readFiles(claim.world.rootDir()).contains(QStringLiteral("pending.json")));
}

TEST(StoreClaim, WithoutATokenOrAnAccountIdNothingHappens)
{
    ClaimWorld claim({{QStringLiteral("pending.json"), pendingJson({QStringLiteral("C1:T1")})}});
    Me anonymous = claim.me;
    anonymous.accountId.reset();

    // The order matters: this call has a token but no account id. The token is removed only
    // afterwards, so that the second call has an id but no token, and each condition is tested
    // alone.
    claim.store->claim(anonymous);
    claim.store->setToken(std::nullopt);
    claim.store->claim(claim.me);

    EXPECT_EQ(claim.store->disk(), claim.world.root());
    EXPECT_FALSE(claim.world.account(42).exists());
}

}  // namespace

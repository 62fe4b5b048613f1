/*
 * Pins down what the Store's setters do besides storing a value: which signal they emit, what they
 * write to the keychain and what reaches the files in the store's folder. Two tables drive the
 * broad checks, one with a row per field and one with short sequences of setter calls and the
 * writes they must cause. Stores come from StoreWorld, mostly over a temporary folder, which also
 * keeps the token and server out of the keychain. The later tests read that folder back to see
 * when the queue and the kept data are saved.
 */
#include "StoreTestSupport.h"

#include <QSignalSpy>

namespace {

using Signal = void (Store::*)();

// One row of the signal table. The setters are stored as functions because they need a store,
// which does not exist until the test runs.
struct FieldCase {
    const char* name;
    // A pointer to the member signal, so that one test body can attach its spy to whichever signal
    // the row names.
    Signal signal;
    std::function<void(Store&)> setFirst;  // a value other than the initial one
    std::function<void(Store&)> setSecond;  // another value again
    bool equality;  // an equal value is stored without a signal
};

// Without this overload GoogleTest would describe a failing row by its raw bytes.
void PrintTo(const FieldCase& c, std::ostream* out)
{
    *out << c.name;
}

State someState()
{
    return stateWithRev(1);
}

Me someMe()
{
    return json::decode<Me>(meJson(5));
}

// The second value often goes back to the initial one; what matters is that it differs from the
// first. Several rows differ only deep inside: both views hold one task under inbox, and both
// active maps have the same key, so comparing keys or sizes would miss the change. The rows marked
// false are me, state, toast, transport and disk, where setting the same thing twice must signal
// twice.
const std::vector<FieldCase> fieldCases = {
    {"token", &Store::tokenChanged, [](Store& s) { s.setToken(QStringLiteral("a")); },
     [](Store& s) { s.setToken(std::nullopt); }, true},
    {"server", &Store::serverChanged, [](Store& s) { s.setServer(QStringLiteral("https://b.example")); },
     [](Store& s) { s.setServer(QString()); }, true},
    {"darkTheme", &Store::darkThemeChanged, [](Store& s) { s.setDarkTheme(true); },
     [](Store& s) { s.setDarkTheme(false); }, true},
    {"me", &Store::meChanged, [](Store& s) { s.setMe(someMe()); }, [](Store& s) { s.setMe(std::nullopt); }, false},
    {"state", &Store::stateChanged, [](Store& s) { s.setState(someState()); },
     [](Store& s) { s.setState(std::nullopt); }, false},
    {"views", &Store::viewsChanged,
     [](Store& s) { s.setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("T1@a")}}})); },
     [](Store& s) { s.setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("T1@b")}}})); }, true},
    {"loaded", &Store::loadedChanged, [](Store& s) { s.setLoaded({QStringLiteral("inbox")}); },
     [](Store& s) { s.setLoaded({QStringLiteral("done")}); }, true},
    {"message", &Store::messageChanged, [](Store& s) { s.setMessage(QStringLiteral("Oops.")); },
     [](Store& s) { s.setMessage(std::nullopt); }, true},
    {"toast", &Store::toastChanged, [](Store& s) { s.setToast(Store::Toast{uuidFor("t"), QStringLiteral("Done"), {}}); },
     [](Store& s) { s.setToast(std::nullopt); }, false},
    {"pending", &Store::pendingChanged, [](Store& s) { s.setPending({changeNamed(QStringLiteral("C1:T1"))}); },
     [](Store& s) { s.setPending({}); }, true},
    {"waiting", &Store::waitingChanged, [](Store& s) { s.setWaiting(true); }, [](Store& s) { s.setWaiting(false); }, true},
    {"nextOffsets", &Store::nextOffsetsChanged, [](Store& s) { s.setNextOffsets({{QStringLiteral("done"), 50}}); },
     [](Store& s) { s.setNextOffsets({{QStringLiteral("done"), 100}}); }, true},
    {"revisions", &Store::revisionsChanged, [](Store& s) { s.setRevisions({{QStringLiteral("inbox"), 3}}); },
     [](Store& s) { s.setRevisions({}); }, true},
    {"loadingMore", &Store::loadingMoreChanged, [](Store& s) { s.setLoadingMore({QStringLiteral("done")}); },
     [](Store& s) { s.setLoadingMore({}); }, true},
    {"generation", &Store::generationChanged, [](Store& s) { s.setGeneration(1); }, [](Store& s) { s.setGeneration(2); },
     true},
    {"detached", &Store::detachedChanged, [](Store& s) { s.setDetached(true); }, [](Store& s) { s.setDetached(false); },
     true},
    {"restoring", &Store::restoringChanged, [](Store& s) { s.setRestoring(true); },
     [](Store& s) { s.setRestoring(false); }, true},
    {"transport", &Store::transportChanged,
     [](Store& s) { s.setTransport(Transport([](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse{}; })); },
     [](Store& s) { s.setTransport(std::nullopt); }, false},
    {"disk", &Store::diskChanged, [](Store& s) { s.setDisk(Disk(QStringLiteral("/tmp/elsewhere"))); },
     [](Store& s) { s.setDisk(s.root()); }, false},
    {"active", &Store::activeChanged, [](Store& s) { s.setActive({{QStringLiteral("inbox"), 1}}); },
     [](Store& s) { s.setActive({{QStringLiteral("inbox"), 2}}); }, true},
    {"tzSent", &Store::tzSentChanged, [](Store& s) { s.setTzSent(true); }, [](Store& s) { s.setTzSent(false); }, true},
    {"ticking", &Store::tickingChanged, [](Store& s) { s.setTicking({uuidFor("T1")}); },
     [](Store& s) { s.setTicking({uuidFor("T2")}); }, true},
    {"flushing", &Store::flushingChanged, [](Store& s) { s.setFlushing(true); }, [](Store& s) { s.setFlushing(false); },
     true},
    {"searchQuery", &Store::searchQueryChanged, [](Store& s) { s.setSearchQuery(QStringLiteral("milk")); },
     [](Store& s) { s.setSearchQuery(QString()); }, true},
    {"searchFailed", &Store::searchFailedChanged, [](Store& s) { s.setSearchFailed(true); },
     [](Store& s) { s.setSearchFailed(false); }, true},
};

class StoreFieldSignals : public ::testing::TestWithParam<FieldCase> {};

// Runs first, first again, then second. With equality the running count is 1, 1, 2, because the
// repeat is silent; without it the count is 1, 2, 3.
TEST_P(StoreFieldSignals, SignalOnlyOnARealChangeUnlessTheTypeHasNoEquality)
{
    StoreWorld world;
    QTemporaryDir data;
    auto store = world.make(Disk(data.path()));
    // Attached once the store exists, so signals emitted during its construction are not counted.
    QSignalSpy spy(store.get(), GetParam().signal);

    GetParam().setFirst(*store);
    EXPECT_EQ(spy.count(), 1);
    GetParam().setFirst(*store);
    EXPECT_EQ(spy.count(), GetParam().equality ? 1 : 2);
    GetParam().setSecond(*store);
    EXPECT_EQ(spy.count(), GetParam().equality ? 2 : 3);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreFieldSignals, ::testing::ValuesIn(fieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreFields, InPlaceEditsOfViewsAndMeAlwaysSignal)
{
    StoreWorld world;
    QTemporaryDir data;
    auto store = world.make(Disk(data.path()));
    QSignalSpy views(store.get(), &Store::viewsChanged);
    QSignalSpy me(store.get(), &Store::meChanged);

    store->editViews([](Store::Views& all) { all[QStringLiteral("inbox")].push_back(taskNamed(QStringLiteral("T1@a"))); });
    // An edit that changes nothing still signals, since the editor gets a reference and no
    // before-and-after comparison is made. That makes two signals for two calls.
    store->editViews([](Store::Views&) {});
    // The editor receives the optional itself and can therefore fill in a missing account. The
    // next edit dereferences it, so it depends on this one having run.
    store->editMe([](std::optional<Me>& account) { account = someMe(); });
    store->editMe([](std::optional<Me>& account) { account->tz = QStringLiteral("UTC"); });

    EXPECT_EQ(views.count(), 2);
    EXPECT_EQ(me.count(), 2);
    EXPECT_EQ(specOf(store->views()), (ViewSpec{{QStringLiteral("inbox"), {QStringLiteral("T1@a")}}}));
    EXPECT_EQ(store->me()->tz, QStringLiteral("UTC"));
}

using Write = QPair<QString, std::optional<QByteArray>>;

// One row of the keychain table. In a write, nullopt and empty bytes are different calls, and the
// rows record which one a setter makes, although both leave no item behind.
struct KeychainEffectCase {
    const char* name;
    bool usesKeychain;
    std::function<void(Store&)> act;
    QList<Write> writes;  // after start-up
    // The final contents, checked beside the writes because a sequence can write several times and
    // still end with nothing stored.
    QMap<QString, QByteArray> items;  // afterwards
};

void PrintTo(const KeychainEffectCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<KeychainEffectCase> keychainEffectCases = {
    {"TokenIsWritten", true, [](Store& s) { s.setToken(QStringLiteral("t1")); },
     {{QStringLiteral("token"), QByteArray("t1")}}, {{QStringLiteral("token"), "t1"}}},
    {"AnEqualTokenIsWrittenAgain", true,
     [](Store& s) {
         s.setToken(QStringLiteral("t1"));
         // The signal is skipped for an equal value but the keychain write is not, so two
         // identical writes are expected.
         s.setToken(QStringLiteral("t1"));
     },
     {{QStringLiteral("token"), QByteArray("t1")}, {QStringLiteral("token"), QByteArray("t1")}},
     {{QStringLiteral("token"), "t1"}}},
    {"EmptyOrNoTokenDeletesTheItem", true,
     [](Store& s) {
         // Alternates setting and clearing so that both ways of clearing start from a stored item:
         // the empty string writes empty bytes, while no token writes nullopt.
         s.setToken(QStringLiteral("t1"));
         s.setToken(QString());
         s.setToken(QStringLiteral("t2"));
         s.setToken(std::nullopt);
     },
     {{QStringLiteral("token"), QByteArray("t1")}, {QStringLiteral("token"), QByteArray()},
      {QStringLiteral("token"), QByteArray("t2")}, {QStringLiteral("token"), std::nullopt}},
     {}},
    {"ServerIsWrittenAndEmptyDeletes", true,
     [](Store& s) {
         s.setServer(QStringLiteral("https://b.example"));
         s.setServer(QString());
     },
     {{QStringLiteral("server"), QByteArray("https://b.example")}, {QStringLiteral("server"), QByteArray()}}, {}},
    {"WithAGivenDiskTokenAndServerNeverTouchTheKeychain", false,
     [](Store& s) {
         // A store that was given its folder leaves the keychain alone for these two fields, so
         // neither call may appear in the writes.
         s.setToken(QStringLiteral("t1"));
         s.setServer(QStringLiteral("https://b.example"));
     },
     {}, {}},
    {"DarkThemeStoresOneAndOffDeletes", true,
     [](Store& s) {
         s.setDarkTheme(true);
         s.setDarkTheme(false);
     },
     {{QStringLiteral("darkTheme"), QByteArray("1")}, {QStringLiteral("darkTheme"), std::nullopt}}, {}},
    {"DarkThemeIsWrittenAlsoWithAGivenDisk", false,
     [](Store& s) {
         // Off is already the initial value, yet the delete is still written. The theme also goes
         // to the keychain when the folder was given, unlike the token and server.
         s.setDarkTheme(false);
         s.setDarkTheme(true);
     },
     {{QStringLiteral("darkTheme"), std::nullopt}, {QStringLiteral("darkTheme"), QByteArray("1")}},
     {{QStringLiteral("darkTheme"), "1"}}},
};

class StoreKeychainEffects : public ::testing::TestWithParam<KeychainEffectCase> {};

TEST_P(StoreKeychainEffects, SettersWriteTheirItems)
{
    StoreWorld world;
    QTemporaryDir data;
    // The way the store is made decides its keychain use: without a disk it uses the keychain,
    // with one it does not. The assertion below confirms this before the writes are judged.
    auto store = GetParam().usesKeychain ? world.make() : world.make(Disk(data.path()));
    ASSERT_EQ(store->usesKeychain(), GetParam().usesKeychain);
    // Drops whatever creating the store wrote, so that the list holds just the effects of the
    // row's own calls.
    world.keychain->writes.clear();

    GetParam().act(*store);

    EXPECT_EQ(world.keychain->writes, GetParam().writes);
    EXPECT_EQ(world.keychain->items, GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreKeychainEffects, ::testing::ValuesIn(keychainEffectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreFields, PendingIsSavedExceptWhileRestoringOrDetached)
{
    StoreWorld world;
    QTemporaryDir data;
    auto store = world.make(Disk(data.path()));
    // A second handle on the same folder, used below to find the queue file's path.
    const Disk disk(data.path());

    store->setPending({changeNamed(QStringLiteral("C1:T1"))});
    EXPECT_EQ(readFiles(data.path()).value(QStringLiteral("pending.json")), pendingJson({QStringLiteral("C1:T1")}));

    // The flag is on for one set only. Clearing the queue while restoring and then queueing C2
    // while detached must both leave the file with C1, although the queue in memory has moved on.
    store->setRestoring(true);
    store->setPending({});
    store->setRestoring(false);
    store->setDetached(true);
    store->setPending({changeNamed(QStringLiteral("C2:T2"))});
    EXPECT_EQ(readFiles(data.path()).value(QStringLiteral("pending.json")), pendingJson({QStringLiteral("C1:T1")}));

    // The save runs after an equal set too.
    store->setDetached(false);
    removeFile(disk.file(QStringLiteral("pending.json")));
    // With the file gone, setting the queue to its present value must create it again. It now
    // holds C2, the change made while detached.
    store->setPending(store->pending());
    EXPECT_EQ(readFiles(data.path()).value(QStringLiteral("pending.json")), pendingJson({QStringLiteral("C2:T2")}));
}

TEST(StoreFields, SaveKeptWritesStateAndViewsUnlessDetached)
{
    StoreWorld world;
    QTemporaryDir data;
    auto store = world.make(Disk(data.path()));
    store->setState(stateWithRev(4));
    store->setViews(viewsFrom({{QStringLiteral("inbox"), {QStringLiteral("T1@a")}}}));

    store->setDetached(true);
    // Both setters ran before the store was detached and still no kept.json exists, so the file
    // comes from this call and not from the setters.
    store->saveKept();
    EXPECT_FALSE(readFiles(data.path()).contains(QStringLiteral("kept.json")));

    store->setDetached(false);
    store->saveKept();
    // Revision 4 and the inbox view are written together, in the one file.
    EXPECT_EQ(readFiles(data.path()).value(QStringLiteral("kept.json")),
              keptJson(4, {{QStringLiteral("inbox"), {QStringLiteral("T1@a")}}}));
}

TEST(StoreFields, AnUnreadableQueueFileIsSetAsideAndNeverWrittenOver)
{
    StoreWorld world;
    QTemporaryDir data;
    // This is well-formed JSON, but its id is not a UUID, so reading it as a queue fails.
    const QByteArray unreadable = R"([{"id":"not a uuid","task":"x","method":"PATCH"}])";
    writeFiles(data.path(), {{QStringLiteral("pending.json"), unreadable}});
    auto store = world.make(Disk(data.path()));
    ASSERT_TRUE(store->pending().isEmpty());
    // Restoring sets it aside at once.
    ASSERT_FALSE(readFiles(data.path()).contains(QStringLiteral("pending.json")));

    store->setPending({changeNamed(QStringLiteral("C1:T1"))});
    // By now the file holds the store's own readable queue, so this second save replaces it.
    // Setting it aside again would leave a third file and fail the count below.
    store->setPending({changeNamed(QStringLiteral("C1:T1")), changeNamed(QStringLiteral("C2:T1"))});

    const Files files = readFiles(data.path());
    ASSERT_EQ(files.size(), 2) << qPrintable(QStringList(files.keys()).join(u' '));
    EXPECT_EQ(files.value(QStringLiteral("pending.json")), pendingJson({QStringLiteral("C1:T1"), QStringLiteral("C2:T1")}));
    // With exactly two files, the one that is not pending.json must be the copy set aside. Its
    // full name is not known here, so only its prefix is checked.
    const QString aside = files.firstKey() == QStringLiteral("pending.json") ? files.lastKey() : files.firstKey();
    EXPECT_TRUE(aside.startsWith(QStringLiteral("unreadable-pending-")));
    // The bytes must be the same as before, so nothing in the unreadable queue is lost.
    EXPECT_EQ(files.value(aside), unreadable);
}

TEST(StoreFields, AQueueFileSpoiledAfterTheLastSaveIsSetAsideToo)
{
    StoreWorld world;
    QTemporaryDir data;
    auto store = world.make(Disk(data.path()));
    store->setPending({changeNamed(QStringLiteral("C1:T1"))});
    // Cuts the JSON short behind the store's back, after start-up and a good save. An unreadable
    // file must therefore be noticed at the time of saving and not just when restoring.
    writeFiles(data.path(), {{QStringLiteral("pending.json"), QByteArray("[{\"id\":")}});

    store->setPending({});

    const Files files = readFiles(data.path());
    EXPECT_EQ(files.value(QStringLiteral("pending.json")), QByteArray("[]"));
    // The new empty queue and the spoiled file kept beside it.
    EXPECT_EQ(files.size(), 2);
}

TEST(StoreFields, ShowToastAlwaysSignalsWithAFreshId)
{
    StoreWorld world;
    QTemporaryDir data;
    auto store = world.make(Disk(data.path()));
    QSignalSpy spy(store.get(), &Store::toastChanged);
    // Shows at the end that replacing a toast does not run the undo of the one before it.
    bool undone = false;

    store->showToast(QStringLiteral("Done"), [&] { undone = true; });
    const QUuid first = store->toast()->id;
    store->showToast(QStringLiteral("Done"));

    EXPECT_EQ(spy.count(), 2);
    // The text is the same both times, so the id is what tells the second toast from the first.
    EXPECT_NE(store->toast()->id, first);
    // The second toast was given no undo and must not inherit the earlier one.
    EXPECT_FALSE(store->toast()->undo);
    EXPECT_EQ(store->toast()->text, QStringLiteral("Done"));
    EXPECT_FALSE(undone);
}

TEST(StoreFields, ListByIDGivesTheFirstListWithThatId)
{
    StoreWorld world;
    QTemporaryDir data;
    auto store = world.make(Disk(data.path()));
    // No state has been set yet, so the lookup finds nothing instead of failing.
    EXPECT_FALSE(store->listByID(1).has_value());

    State state = stateWithRev(1);
    // Two lists share id 1. The search follows the order of the lists and stops at index 1, so
    // "Work" is found and "Work again" is not.
    state.lists = {TaskList{2, QStringLiteral("Home"), 0, 0}, TaskList{1, QStringLiteral("Work"), 3, 0},
                   TaskList{1, QStringLiteral("Work again"), 0, 0}};
    store->setState(state);

    EXPECT_EQ(store->listByID(1), std::optional<TaskList>(state.lists[1]));
    EXPECT_EQ(store->listByID(2)->name, QStringLiteral("Home"));
    EXPECT_FALSE(store->listByID(3).has_value());
    // A missing id is accepted and matches no list.
    EXPECT_FALSE(store->listByID(std::nullopt).has_value());
}

}  // namespace

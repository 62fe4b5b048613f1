#include "StoreTestSupport.h"

#include "store/KeptReadAhead.h"
#include "store/StoreJson.h"

#include <QDateTime>
#include <QFile>

namespace {

ViewSpec inboxOf(const QString& task)
{
    return {{QStringLiteral("inbox"), {task}}};
}

void setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// The guess falls on the cache written last, of the data folder's and its account folders'.
TEST(KeptReadAhead, TheGuessIsTheCacheWrittenLast)
{
    struct Case {
        const char* name;
        QList<int> ages;  // seconds ago each cache was written, -1 for none: root, account 1, account 2
        int newest;  // the index of the cache expected, -1 for none
    };
    const QList<Case> cases{
        {"the root's alone", {10, -1, -1}, 0},
        {"an account's, newer than the root's", {10, 5, -1}, 1},
        {"the newest of two accounts", {30, 20, 1}, 2},
        {"the root's, newest", {1, 20, 30}, 0},
        {"none at all", {-1, -1, -1}, -1},
    };
    for (const Case& c : cases) {
        StoreWorld world;
        const QStringList dirs{world.rootDir(), world.account(1).dir(), world.account(2).dir()};
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (qsizetype i = 0; i < dirs.size(); ++i) {
            QDir().mkpath(dirs[i]);
            if (c.ages[i] < 0)
                continue;
            writeFiles(dirs[i], {{QStringLiteral("kept.json"), keptJson(1, inboxOf(QStringLiteral("T1@a")))}});
            setModified(dirs[i] + QStringLiteral("/kept.json"), now.addSecs(-c.ages[i]));
        }
        // A folder beside them that only begins like them holds no cache of theirs.
        writeFiles(world.temp.path() + QStringLiteral("/offlineother"),
                   {{QStringLiteral("kept.json"), keptJson(1, inboxOf(QStringLiteral("T1@a")))}});

        const QString expected = c.newest < 0 ? QString() : QFileInfo(dirs[c.newest] + QStringLiteral("/kept.json")).absoluteFilePath();
        EXPECT_EQ(KeptReadAhead::newestCache(world.rootDir()), expected) << c.name;
    }
}

TEST(KeptReadAhead, TheDecodedCacheIsGivenOnceAndOnlyForItsFileUnchanged)
{
    StoreWorld world;
    writeFiles(world.rootDir(), {{QStringLiteral("kept.json"), keptJson(7, inboxOf(QStringLiteral("T1@a")))}});
    const QString path = world.root().file(QStringLiteral("kept.json"));

    KeptReadAhead readAhead(world.rootDir());
    EXPECT_FALSE(readAhead.take(world.account(1).file(QStringLiteral("kept.json"))).has_value());
    // The first take gave up what was read, though it was not for that file.
    EXPECT_FALSE(readAhead.take(path).has_value());

    KeptReadAhead again(world.rootDir());
    const std::optional<Store::Kept> kept = again.take(path);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(specOf(kept->views), inboxOf(QStringLiteral("T1@a")));
    ASSERT_TRUE(kept->state.has_value());
    EXPECT_FALSE(again.take(path).has_value());
}

// Whatever was read ahead, the store restores what its own folder holds when it starts.
TEST(KeptReadAhead, AStoreRestoresItsOwnFolderAsItStandsAtTheStart)
{
    struct Case {
        const char* name;
        bool rootNewer;  // the guess falls on the root's cache, not the account's
        std::optional<QByteArray> afterRead;  // what the account's cache becomes once read ahead
        ViewSpec restored;
    };
    const QByteArray broken = "{\"state\": ";
    const QList<Case> cases{
        {"as read ahead", false, std::nullopt, inboxOf(QStringLiteral("T2@a"))},
        {"rewritten since, at the same length", false, keptJson(1, inboxOf(QStringLiteral("T3@a"))),
         inboxOf(QStringLiteral("T3@a"))},
        {"rewritten since, longer", false, keptJson(1, {{QStringLiteral("inbox"), {QStringLiteral("T3@a"), QStringLiteral("T4@a")}}}),
         {{QStringLiteral("inbox"), {QStringLiteral("T3@a"), QStringLiteral("T4@a")}}}},
        {"damaged since", false, broken, {}},
        {"another account's cache was newer", true, std::nullopt, inboxOf(QStringLiteral("T2@a"))},
    };
    for (const Case& c : cases) {
        StoreWorld world;
        world.signIn(QStringLiteral("tok"));
        world.writeSessionFile(QStringLiteral("tok"), "42");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        writeFiles(world.rootDir() + QStringLiteral("-elsewhere"),
                   {{QStringLiteral("kept.json"), keptJson(1, inboxOf(QStringLiteral("T1@a")))}});
        setModified(world.rootDir() + QStringLiteral("-elsewhere/kept.json"), now.addSecs(c.rootNewer ? -1 : -60));
        const QString own = world.account(42).file(QStringLiteral("kept.json"));
        writeFiles(world.account(42).dir(), {{QStringLiteral("kept.json"), keptJson(1, inboxOf(QStringLiteral("T2@a")))}});
        setModified(own, now.addSecs(-30));

        Store::Platform platform = world.platform();
        platform.keptReadAhead = std::make_shared<KeptReadAhead>(world.rootDir());
        platform.keptReadAhead->wait();
        if (c.afterRead)
            writeFiles(world.account(42).dir(), {{QStringLiteral("kept.json"), *c.afterRead}});

        Store store(std::nullopt, platform);
        EXPECT_EQ(store.disk(), world.account(42)) << c.name;
        EXPECT_EQ(specOf(store.views()), c.restored) << c.name;
        EXPECT_EQ(platform.keptReadAhead.use_count(), 1) << c.name << ": the store kept what was read ahead";
    }
}

} // namespace

#include "StoreTestSupport.h"

#include "platform/Keychain.h"
#include "store/Store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(StoreLookup, TaskByIDGivesTheFirstCopyInKeyOrder)
{
    QTemporaryDir temp;
    Store store(Disk(temp.path()), Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
    TaskItem inInbox = taskNamed(QStringLiteral("T1@inbox"));
    TaskItem inDone = taskNamed(QStringLiteral("T1@done"));
    TaskItem other = taskNamed(QStringLiteral("T2@list:3"));
    // "done" sorts before "inbox": its copy is the one found.
    store.setViews({{QStringLiteral("inbox"), {other, inInbox}}, {QStringLiteral("done"), {inDone}},
                    {QStringLiteral("list:3"), {other}}});

    EXPECT_EQ(store.taskByID(inInbox.id), inDone);
    EXPECT_EQ(store.taskByID(other.id), other);
    EXPECT_EQ(store.taskByID(uuidFor(QStringLiteral("T3"))), std::nullopt);
}

// The lookup is answered from an index: after each kind of change it must give what a walk of
// the views gives.
TEST(StoreLookup, TaskByIDFollowsEveryChangeOfTheViews)
{
    QTemporaryDir temp;
    Store store(Disk(temp.path()), Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
    const TaskItem first = taskNamed(QStringLiteral("T1@inbox"));
    const TaskItem second = taskNamed(QStringLiteral("T2@inbox"));
    store.setViews({{QStringLiteral("inbox"), {first, second}}});
    ASSERT_EQ(store.taskByID(first.id), first);

    // Edited in place.
    store.editViews([](Store::Views& views) { views[QStringLiteral("inbox")][0].title = QStringLiteral("renamed"); });
    EXPECT_EQ(store.taskByID(first.id)->title, QStringLiteral("renamed"));

    // A copy in a view that sorts first takes over; removing it brings back the other.
    TaskItem doneCopy = first;
    doneCopy.done = true;
    store.editViews([&](Store::Views& views) { views[QStringLiteral("done")].prepend(doneCopy); });
    EXPECT_TRUE(store.taskByID(first.id)->done);
    store.editViews([](Store::Views& views) { views.remove(QStringLiteral("done")); });
    EXPECT_FALSE(store.taskByID(first.id)->done);

    // Views kept elsewhere and changed there leave the store's own alone.
    Store::Views elsewhere = store.views();
    elsewhere[QStringLiteral("inbox")].clear();
    EXPECT_EQ(store.taskByID(second.id), second);

    // Replaced whole, and emptied.
    store.setViews({{QStringLiteral("list:3"), {second}}});
    EXPECT_EQ(store.taskByID(first.id), std::nullopt);
    EXPECT_EQ(store.taskByID(second.id), second);
    store.setViews({});
    EXPECT_EQ(store.taskByID(second.id), std::nullopt);
}

} // namespace

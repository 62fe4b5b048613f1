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

} // namespace

/*
 * Checks the names a Disk gives to accounts and sessions, and what it leaves in a folder when it
 * writes, rewrites, reads, sets aside and removes files. Each test that touches the file system
 * works in a QTemporaryDir of its own, so the tests share no state and need no order. Files are
 * mostly planted and inspected from outside, with writeFiles, readFiles and modeOf, so that a
 * mistake in the Disk's reading can't hide one in its writing. Failures are expected as DiskError,
 * whose kind and path tell the caller what went wrong and where.
 */
#include "StoreTestSupport.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// Only the permission bits are kept: a regular file's 0100600 becomes 0600. A path that can't be
// examined gives 0, which matches neither 0600 nor 0700, so a missing file fails the comparison.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

TEST(Disk, Sha256HexGivesTheStandardDigestsInLowerCase)
{
    EXPECT_EQ(sha256Hex(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(sha256Hex(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The text's UTF-8 bytes are hashed: "é" is C3 A9.
    EXPECT_EQ(sha256Hex(QStringLiteral("é")), sha256Hex(QString::fromUtf8("\xc3\xa9")));
}

TEST(Disk, AccountDiskIsASiblingNamedAfterTheRootAndTheKeyDigest)
{
    QTemporaryDir temp;
    const Disk root(temp.path() + QStringLiteral("/offline"));
    const Disk account = accountDisk(QStringLiteral("https://tasks.example/42"), root);
    const QFileInfo info(account.dir());
    EXPECT_EQ(info.path(), QFileInfo(root.dir()).path());
    EXPECT_EQ(info.fileName(), QStringLiteral("offline-") + sha256Hex(QStringLiteral("https://tasks.example/42")));
    // Comparing with sha256Hex alone would follow along if that function changed its form. The
    // pattern pins the form itself: 64 lower-case hex digits, with none of the key's slashes or
    // colons, which would otherwise split the name into folders.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^offline-[0-9a-f]{64}$")).match(info.fileName()).hasMatch());
}

TEST(Disk, SessionFileNameHashesServerSlashToken)
{
    // Server and token are joined by one slash before hashing, so either of them changes the name,
    // and the token itself can't be read from a listing of the folder.
    EXPECT_EQ(sessionFileName(QStringLiteral("https://a.example"), QStringLiteral("tok")),
              QStringLiteral("session-") + sha256Hex(QStringLiteral("https://a.example/tok")) + QStringLiteral(".json"));
}

TEST(Disk, WriteMakesMissingParentsForTheOwnerOnlyAndTheFileOwnerOnly)
{
    QTemporaryDir temp;
    const Disk disk(temp.path() + QStringLiteral("/a/b/offline"));
    disk.write(qint64(42), QStringLiteral("session-x.json"));

    EXPECT_EQ(readFiles(disk.dir()).value(QStringLiteral("session-x.json")), QByteArray("42"));
    EXPECT_EQ(modeOf(disk.dir()), mode_t(0700));
    // The outermost folder that had to be made is checked as well as the innermost: tightening
    // just the last one would leave this parent with whatever the process's umask allows.
    EXPECT_EQ(modeOf(temp.path() + QStringLiteral("/a")), mode_t(0700));
    EXPECT_EQ(modeOf(disk.file(QStringLiteral("session-x.json"))), mode_t(0600));
}

TEST(Disk, WriteReplacesAFileWholeAndMakesItOwnerOnly)
{
    QTemporaryDir temp;
    const Disk disk(temp.path());
    // The old text takes 24 bytes and the new one 5, so writing over it without cutting the file
    // would leave a tail behind.
    writeFiles(temp.path(), {{QStringLiteral("draft.json"), QByteArray(R"("a much longer old text")")}});
    // Qt's permission flags use one hex digit each for owner, user, group and other. The file
    // therefore starts out readable by everyone, and the 0600 expected below can come only from
    // the write.
    QFile::setPermissions(disk.file(QStringLiteral("draft.json")), QFileDevice::Permissions(0x6644));

    disk.write(QStringLiteral("new"), QStringLiteral("draft.json"));

    EXPECT_EQ(readFiles(temp.path()), (Files{{QStringLiteral("draft.json"), QByteArray(R"("new")")}}));
    EXPECT_EQ(modeOf(disk.file(QStringLiteral("draft.json"))), mode_t(0600));
}

TEST(Disk, WriteIntoAPlaceThatIsAFileFailsWithDiskError)
{
    QTemporaryDir temp;
    writeFiles(temp.path(), {{QStringLiteral("blocker"), QByteArray("x")}});
    // The parent of this folder is a regular file, so the folder can't be made and the write has
    // to fail before there is a file to open.
    const Disk disk(temp.path() + QStringLiteral("/blocker/offline"));
    try {
        disk.write(qint64(1), QStringLiteral("session.json"));
        // FAIL records the failure and returns. Without it, a write that wrongly succeeded would
        // skip the catch block and the test would pass.
        FAIL() << "the write succeeded";
    } catch (const DiskError& error) {
        EXPECT_EQ(error.kind(), DiskError::Kind::CreateFolder);
        EXPECT_FALSE(error.description().isEmpty());
    }
}

TEST(Disk, ReadGivesNoneForAMissingFileAndFailsForOneThatDoesNotDecode)
{
    QTemporaryDir temp;
    const Disk disk(temp.path());
    writeFiles(temp.path(), {{QStringLiteral("bad.json"), QByteArray("{\"x\":")},
                             {QStringLiteral("text.json"), QByteArray(R"("note")")}});

    // A missing file is an ordinary answer, an empty optional, while a file that is there but
    // broken throws. A caller can thus tell "nothing stored" from "stored but unreadable".
    EXPECT_FALSE(disk.read<QString>(QStringLiteral("missing.json")).has_value());
    EXPECT_EQ(disk.read<QString>(QStringLiteral("text.json")), std::optional<QString>(QStringLiteral("note")));
    try {
        disk.read<QString>(QStringLiteral("bad.json"));
        FAIL() << "a broken file decoded";
    } catch (const DiskError& error) {
        EXPECT_EQ(error.kind(), DiskError::Kind::Decode);
        EXPECT_EQ(error.path(), disk.file(QStringLiteral("bad.json")));
    }
    // A folder where a file should be cannot be read.
    QDir(temp.path()).mkdir(QStringLiteral("dir.json"));
    EXPECT_THROW(disk.read<QString>(QStringLiteral("dir.json")), DiskError);
}

// The cache file is rewritten through a spare kept beside it: every write leaves the file whole and
// owner-only, whatever was there before, and the spare never shows up under a reader's name.
TEST(Disk, RewriteReplacesTheFileWholeEveryTime)
{
    // An empty "before" means that even the folder is missing; otherwise the files are planted
    // with wide permissions before the first write.
    struct Case {
        const char* name;
        Files before;
    };
    const QString kept = QStringLiteral("kept.json");
    const QString spare = QStringLiteral(".kept.json.spare");
    const QByteArray longer(5000, 'x');
    const Case cases[] = {
        {"NoFolderYet", {}},
        {"AnOlderFile", {{kept, QByteArray("{\"old\":1}")}}},
        {"ALongerSpareAndFile", {{kept, longer}, {spare, longer + longer}}},
        {"ASpareWithoutAFile", {{spare, longer}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString dir = temp.path() + QStringLiteral("/account");
        if (!c.before.isEmpty()) {
            writeFiles(dir, c.before);
            for (auto it = c.before.begin(); it != c.before.end(); ++it)
                QFile::setPermissions(dir + u'/' + it.key(), QFileDevice::Permissions(0x6644));
        }
        const Disk disk(dir);
        int written = 0;
        // The lengths go 7, 2, 3 bytes, shrinking and then growing. If the former file becomes the
        // spare, the third write lands on 7 old bytes, so the spare must be cut to length too.
        for (const QByteArray& bytes : {QByteArray("[1,2,3]"), QByteArray("[]"), QByteArray("[4]")}) {
            disk.rewriteBytes(bytes, kept);
            ++written;
            EXPECT_EQ(disk.readBytes(kept), std::optional<QByteArray>(bytes));
            EXPECT_EQ(modeOf(disk.file(kept)), mode_t(0600));
            const QStringList names = disk.list();
            // Both outcomes are allowed, with a spare left behind or without one, but no other
            // name. The order counts too: the spare comes first.
            EXPECT_TRUE(names == QStringList({spare, kept}) || names == QStringList({kept})) << names.join(u' ').toStdString();
            // From the second write on, the spare is a file this disk wrote.
            if (names.contains(spare) && written > 1) {
                EXPECT_EQ(modeOf(disk.file(spare)), mode_t(0600));
            }
        }
        // Only here did the Disk make the folder itself; in the other cases writeFiles made it, so
        // its mode says nothing about the Disk.
        if (c.before.isEmpty()) {
            EXPECT_EQ(modeOf(dir), mode_t(0700));
        }
        // Removing the file has to take its spare along, or old contents would outlive the
        // removal.
        disk.remove(kept);
        EXPECT_EQ(disk.list(), QStringList());
    }
}

TEST(Disk, RewriteThatCannotWriteFailsAndLeavesTheFileAsItWas)
{
    QTemporaryDir temp;
    const Disk disk(temp.path());
    disk.rewriteBytes("[1]", QStringLiteral("kept.json"));
    disk.rewriteBytes("[2]", QStringLiteral("kept.json"));
    // The spare's place taken by a folder: nothing can be written there.
    removeFile(disk.file(QStringLiteral(".kept.json.spare")));
    // A leftover spare file would make mkdir fail, hence the removal before it. The assertion
    // stops the test if the obstacle isn't in place.
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral(".kept.json.spare")));
    try {
        disk.rewriteBytes("[3]", QStringLiteral("kept.json"));
        FAIL() << "the write succeeded";
    } catch (const DiskError& error) {
        EXPECT_EQ(error.kind(), DiskError::Kind::Write);
        // The error names the file the caller asked for, not the spare on which the write really
        // failed.
        EXPECT_EQ(error.path(), disk.file(QStringLiteral("kept.json")));
    }
    EXPECT_EQ(disk.readBytes(QStringLiteral("kept.json")), std::optional<QByteArray>("[2]"));
}

TEST(Disk, RemoveIgnoresAMissingFile)
{
    QTemporaryDir temp;
    // Here the folder is missing as well as the file. Removing must neither throw nor create the
    // folder, which the last check confirms.
    const Disk disk(temp.path() + QStringLiteral("/nowhere"));
    disk.remove(QStringLiteral("kept.json"));
    EXPECT_FALSE(disk.exists());
}

TEST(Disk, SetAsideKeepsTheBytesUnderANameNoReaderTakes)
{
    QTemporaryDir temp;
    const Disk disk(temp.path());
    writeFiles(temp.path(), {{QStringLiteral("pending.json"), QByteArray("garbage")}});

    const QString first = disk.setAside(QStringLiteral("pending.json"));
    writeFiles(temp.path(), {{QStringLiteral("pending.json"), QByteArray("more garbage")}});
    // The two calls follow each other at once, so a name built only from a time in seconds would
    // probably repeat, and the first file's bytes could be lost.
    const QString second = disk.setAside(QStringLiteral("pending.json"));

    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(QStringLiteral("unreadable-pending-")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".json")));
    // The comparison covers the folder's whole contents: both sets of bytes survive, and
    // pending.json itself is gone.
    EXPECT_EQ(readFiles(temp.path()),
              (Files{{first, QByteArray("garbage")}, {second, QByteArray("more garbage")}}));
    EXPECT_FALSE(hasDrafts(disk.dir()));
}

struct OfflineDataCase {
    const char* name;
    Files files;
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OfflineDataCase. Failures then show the case's name instead of a raw dump.
void PrintTo(const OfflineDataCase& c, std::ostream* out)
{
    *out << c.name;
}

class HasOfflineData : public ::testing::TestWithParam<OfflineDataCase> {};

TEST_P(HasOfflineData, Table)
{
    QTemporaryDir temp;
    const QString dir = temp.path() + QStringLiteral("/offline");
    if (!GetParam().files.isEmpty())
        writeFiles(dir, GetParam().files);
    EXPECT_EQ(hasOfflineData(Disk(dir)), GetParam().expected);
}

// Session files alone don't count as offline data, whereas pending changes, cached records, drafts
// and files set aside do. The names also become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Disk, HasOfflineData,
    ::testing::Values(
        OfflineDataCase{"MissingFolder", {}, false},
        OfflineDataCase{"OnlySessionFiles", {{QStringLiteral("session-abc.json"), "1"}}, false},
        OfflineDataCase{"Pending", {{QStringLiteral("pending.json"), "[]"}}, true},
        OfflineDataCase{"Me", {{QStringLiteral("me.json"), "{}"}}, true},
        OfflineDataCase{"Kept", {{QStringLiteral("kept.json"), "{}"}}, true},
        OfflineDataCase{"OnlyADraft", {{QStringLiteral("draft-6F1C2A2E-63A4-4C1B-9D4E-2F7A0B1C3D5E.json"), "\"x\""}}, true},
        // What no longer read back is kept, so the folder counts as holding data.
        OfflineDataCase{"ASetAsideFile", {{QStringLiteral("unreadable-pending-20240501T120000Z.json"), "[{"}}, true},
        OfflineDataCase{"DraftPrefixIsCaseSensitive", {{QStringLiteral("DRAFT-x.json"), "\"x\""}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Disk, RemoveFileDeletesAWholeFolderOrOneFile)
{
    QTemporaryDir temp;
    writeFiles(temp.path() + QStringLiteral("/offline/sub"), {{QStringLiteral("kept.json"), "{}"}});
    writeFiles(temp.path(), {{QStringLiteral("lone.json"), "1"}});

    removeFile(temp.path() + QStringLiteral("/offline"));
    removeFile(temp.path() + QStringLiteral("/lone.json"));
    // A path that doesn't exist must be passed over quietly: an exception here would fail the
    // test.
    removeFile(temp.path() + QStringLiteral("/never-there"));

    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/offline")));
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/lone.json")));
}

}  // namespace

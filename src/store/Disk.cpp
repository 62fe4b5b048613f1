/*
 * Reads, replaces, lists and removes the files of one data folder, keeping no state but the
 * folder's path. Both ways of writing make the folder first, fill a second file and rename it over
 * the target: writeBytes leaves that to QSaveFile, while rewriteBytes does it by hand with a
 * spare. Failed writes, reads, listings and set-asides surface as DiskError, whereas removals and
 * yes-or-no queries stay silent. The free functions build account folder and session file names
 * from digests and tell from entry names whether a folder still holds unsent work.
 */
#include "store/Disk.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sentence(const QString& text)
{
    return text.endsWith(u'.') ? text : text + u'.';
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes the folder and its missing parents, each readable by its owner only.
void makeFolder(const QString& dir)
{
    if (QFileInfo(dir).isDir())
        return;
    // The path of “/a/b” is “/a” and that of “/” is “/” again, which ends the recursion. With only
    // “/a” present, a call for “/a/b/c” makes b before c.
    const QString parent = QFileInfo(dir).path();
    if (parent != dir)
        makeFolder(parent);
    if (::mkdir(QFile::encodeName(dir).constData(), S_IRWXU) != 0) {
        const int error = errno;
        // Another process can make the folder between the first test and mkdir, which counts as
        // success; a plain file of that name does not.
        if (error == EEXIST && QFileInfo(dir).isDir())
            return;
        throw DiskError(DiskError::Kind::CreateFolder, dir, systemReason(error));
    }
}

QString spareName(const QString& name)
{
    // “kept.json” gives “.kept.json.spare”. Both names lie in one folder, so a rename can exchange
    // them, and the leading dot keeps a draft's spare from matching the “draft-” prefix.
    return u'.' + name + QStringLiteral(".spare");
}

// Writes the whole of bytes at the start of the open file and cuts it there; false with errno set
// when the system refused.
bool overwrite(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    // pwrite may take fewer bytes than offered: when it takes 6 of 10, the next round offers 4 at
    // offset 6.
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += wrote;
    }
    // The old content may have been longer, so its tail is cut off. The flush comes before the
    // caller's rename, or a crash could leave the file's name on bytes that never reached the
    // disk.
    return ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fdatasync(fd) == 0;
}

// Makes the rename that just happened in the folder durable before the next write overwrites the
// file it let go of.
void syncFolder(const QByteArray& dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool listsEntryStartingWith(const QString& dir, const QString& prefix)
{
    QDirIterator entries(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        if (entries.fileName().startsWith(prefix))
            return true;
    }
    return false;
}

}  // namespace

// m_what is built by description(), which reads the three other members, so they must stay
// declared before it. Building it here lets what() be noexcept and return a pointer into the
// exception itself.
DiskError::DiskError(Kind kind, QString path, QString detail)
    : m_kind(kind), m_path(std::move(path)), m_detail(std::move(detail)), m_what(description().toUtf8())
{
}

QString DiskError::description() const
{
    const char* text = "";
    switch (m_kind) {
    case Kind::CreateFolder: text = QT_TRANSLATE_NOOP("DiskError", "Couldn’t create the folder “%1”: %2"); break;
    case Kind::Write: text = QT_TRANSLATE_NOOP("DiskError", "Couldn’t write “%1”: %2"); break;
    case Kind::Read: text = QT_TRANSLATE_NOOP("DiskError", "Couldn’t read “%1”: %2"); break;
    case Kind::Decode: text = QT_TRANSLATE_NOOP("DiskError", "Couldn’t understand “%1”: %2"); break;
    case Kind::List: text = QT_TRANSLATE_NOOP("DiskError", "Couldn’t list the folder “%1”: %2"); break;
    case Kind::Move: text = QT_TRANSLATE_NOOP("DiskError", "Couldn’t move the folder “%1”: %2"); break;
    case Kind::SetAside: text = QT_TRANSLATE_NOOP("DiskError", "Couldn’t set “%1” aside: %2"); break;
    }
    // Both values go into one arg call, which fills the places in a single pass, so a “%2” inside
    // a path stays as it is.
    return sentence(QCoreApplication::translate("DiskError", text).arg(QDir::toNativeSeparators(m_path), m_detail));
}

Disk::Disk(const QString& dir) : m_dir(QDir::cleanPath(QDir(dir).absolutePath())) {}

QString Disk::file(const QString& name) const
{
    return m_dir + u'/' + name;
}

bool Disk::exists() const
{
    return QFileInfo(m_dir).isDir();
}

bool Disk::has(const QString& name) const
{
    return QFileInfo::exists(file(name));
}

void Disk::writeBytes(const QByteArray& bytes, const QString& name) const
{
    makeFolder(m_dir);
    const QString path = file(name);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw DiskError(DiskError::Kind::Write, path, out.errorString());
    // The temporary file becomes the file itself, so its mode is the one that stays.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        out.cancelWriting();
        throw DiskError(DiskError::Kind::Write, path, out.errorString());
    }
    if (out.write(bytes) != bytes.size()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        throw DiskError(DiskError::Kind::Write, path, reason);
    }
    if (!out.commit())
        throw DiskError(DiskError::Kind::Write, path, out.errorString());
}

// Traced over three calls with contents A, B and C: A's spare is plainly renamed, as there is no
// file to exchange with. B goes into a new spare and is swapped in, leaving A as the spare. C
// overwrites A and is swapped in, leaving B.
void Disk::rewriteBytes(const QByteArray& bytes, const QString& name) const
{
    makeFolder(m_dir);
    const QString path = file(name);
    const QByteArray target = QFile::encodeName(path);
    const QByteArray spare = QFile::encodeName(file(spareName(name)));

    // There is no O_TRUNC, so the blocks of an existing spare are reused. O_NOFOLLOW makes the
    // call fail when the spare's name is a symbolic link, instead of writing to the link's target.
    const int fd = ::open(spare.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw DiskError(DiskError::Kind::Write, path, systemReason(errno));
    // A spare left by an older build or copied in keeps its mode otherwise.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && overwrite(fd, bytes);
    // close may change errno, so the cause is kept first; it has a meaning only when written is
    // false.
    const int writeError = errno;
    ::close(fd);
    if (!written)
        throw DiskError(DiskError::Kind::Write, path, systemReason(writeError));

    // The exchange keeps the old file as the next spare. Without a file yet, or on a file system
    // that cannot exchange, a plain rename replaces it just as atomically.
    if (::renameat2(AT_FDCWD, spare.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0
        && ::rename(spare.constData(), target.constData()) != 0)
        throw DiskError(DiskError::Kind::Write, path, systemReason(errno));
    syncFolder(QFile::encodeName(m_dir));
}

std::optional<QByteArray> Disk::readBytes(const QString& name) const
{
    const QString path = file(name);
    QFile in(path);
    if (!in.exists())
        return std::nullopt;
    if (!in.open(QIODevice::ReadOnly))
        throw DiskError(DiskError::Kind::Read, path, in.errorString());
    // Read with room to spare after the end, so that the JSON reader parses the bytes in place.
    QByteArray bytes;
    bytes.reserve(in.size() + json::readRoom);
    bytes.resize(in.size());
    const qint64 read = in.read(bytes.data(), bytes.size());
    if (read < 0 || in.error() != QFileDevice::NoError)
        throw DiskError(DiskError::Kind::Read, path, in.errorString());
    // A file that shrank after its size was asked gives fewer bytes: 100 expected and 80 read
    // leaves 80.
    bytes.resize(read);
    if (!in.atEnd())  // the file grew meanwhile
        bytes += in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw DiskError(DiskError::Kind::Read, path, in.errorString());
    return bytes;
}

DiskError Disk::decodingFailed(const QString& name, const json::DecodingError& error) const
{
    return DiskError(DiskError::Kind::Decode, file(name), error.description());
}

void Disk::remove(const QString& name) const
{
    QFile::remove(file(name));
    // The spare holds the content from before the last rewrite, which would otherwise outlive the
    // file.
    QFile::remove(file(spareName(name)));
}

QStringList Disk::list() const
{
    const QDir folder(m_dir);
    // entryList answers a missing folder with an empty list, so the failure has to be found
    // beforehand.
    if (!folder.isReadable())
        throw DiskError(DiskError::Kind::List, m_dir,
                        QCoreApplication::translate("DiskError", "it does not exist or cannot be read"));
    return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString Disk::setAside(const QString& name, const Disk& into) const
{
    QString stem = name;
    if (stem.endsWith(QStringLiteral(".json")))
        stem.chop(5);
    // The stem follows the prefix directly, because hasSetAsideChanges looks for
    // “unreadable-pending-” and “unreadable-draft-”.
    const QString base = QStringLiteral("unreadable-%1-%2")
                             .arg(stem, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    QString aside = base + QStringLiteral(".json");
    for (int n = 2; into.has(aside); ++n)
        aside = QStringLiteral("%1-%2.json").arg(base, QString::number(n));
    if (into != *this)
        makeFolder(into.m_dir);
    QFile original(file(name));
    // QFile::rename refuses to replace an existing file, so a name taken since the loop ends in
    // DiskError and overwrites nothing.
    if (!original.rename(into.file(aside)))
        throw DiskError(DiskError::Kind::SetAside, file(name), original.errorString());
    return aside;
}

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

Disk accountDisk(const QString& key, const Disk& root)
{
    const QFileInfo info(root.dir());
    // “/d/app” gives “/d/app-” and 64 digits: a sibling of the root, where
    // KeptReadAhead::newestCache looks for it. A trailing slash would make fileName() empty; the
    // Disk constructor has removed it.
    return Disk(info.path() + u'/' + info.fileName() + u'-' + sha256Hex(key));
}

QString sessionFileName(const QString& server, const QString& token)
{
    return QStringLiteral("session-") + sha256Hex(server + u'/' + token) + QStringLiteral(".json");
}

bool hasOfflineData(const Disk& disk)
{
    // A file set aside because it no longer read back still holds what was never sent: its folder
    // must not be deleted as if it were empty.
    return disk.has(QStringLiteral("pending.json")) || disk.has(QStringLiteral("me.json"))
           || disk.has(QStringLiteral("kept.json")) || hasDrafts(disk.dir())
           || listsEntryStartingWith(disk.dir(), QStringLiteral("unreadable-"));
}

bool hasDrafts(const QString& dir)
{
    return listsEntryStartingWith(dir, QStringLiteral("draft-"));
}

bool hasSetAsideChanges(const QString& dir)
{
    // Narrower than hasOfflineData: an “unreadable-kept-” file counts there but not here.
    return listsEntryStartingWith(dir, QStringLiteral("unreadable-pending-"))
           || listsEntryStartingWith(dir, QStringLiteral("unreadable-draft-"));
}

void removeFile(const QString& path)
{
    const QFileInfo info(path);
    // isDir follows links, so a link to a folder is told apart here: the link goes and the folder
    // it leads to stays.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

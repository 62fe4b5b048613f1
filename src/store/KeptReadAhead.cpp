/*
 * Picks the most recently written cache, reads and decodes it on a thread begun by the
 * constructor, and hands the result over once. The thread keeps the path and bytes only after
 * decoding succeeded; a failed read or decode leaves nothing to hand over. take joins the thread,
 * then compares the file with the bytes it was decoded from before giving up the result.
 */
#include "store/KeptReadAhead.h"

#include "store/StoreJson.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

const QString keptFile = QStringLiteral("kept.json");

} // namespace

QString KeptReadAhead::newestCache(const QString& dataFolder)
{
    // cleanPath drops a trailing slash, which would leave fileName() empty: “/d/app/” becomes
    // “/d/app”, and the pattern below “app-*”.
    const QFileInfo root(QDir::cleanPath(dataFolder));
    // Account folders stand beside the data folder, named after it with a suffix.
    QStringList candidates{root.absoluteFilePath() + u'/' + keptFile};
    const QDir parent = root.dir();
    const QStringList accounts =
        parent.entryList({root.fileName() + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& account : accounts)
        candidates.append(parent.filePath(account) + u'/' + keptFile);

    QString newest;
    QDateTime newestTime;
    for (const QString& candidate : std::as_const(candidates)) {
        const QFileInfo info(candidate);
        if (!info.isFile())
            continue;
        const QDateTime modified = info.lastModified();
        // Strictly later, so on equal times the earlier candidate stays, and the data folder's own
        // cache comes first.
        if (newest.isEmpty() || modified > newestTime) {
            newest = info.absoluteFilePath();
            newestTime = modified;
        }
    }
    return newest;
}

KeptReadAhead::KeptReadAhead(QString dataFolder)
    : m_thread([this, dataFolder = std::move(dataFolder)] {
        const QString path = newestCache(dataFolder);
        if (path.isEmpty())
            return;
        const QFileInfo file(path);
        std::optional<QByteArray> bytes;
        try {
            bytes = Disk(file.path()).readBytes(file.fileName());
        } catch (const DiskError&) {
            // An exception leaving a thread's function would end the process.
            return;
        }
        if (!bytes)
            return;
        try {
            m_kept = json::decode<Store::Kept>(*bytes);
        } catch (const json::DecodingError&) {
            return;
        }
        m_path = path;
        m_bytes = std::move(*bytes);
    })
{
}

KeptReadAhead::~KeptReadAhead()
{
    // Destroying a std::thread that is still joinable ends the process, and the thread may still
    // be writing to the members.
    wait();
}

void KeptReadAhead::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

// Compared piece by piece as it is read: a second copy of a large cache in memory would cost more
// than the comparison.
static bool holdsExactly(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    constexpr qint64 pieceSize = 64 * 1024;
    std::array<char, pieceSize> piece;
    for (qint64 at = 0; at < bytes.size();) {
        const qint64 read = file.read(piece.data(), std::min(pieceSize, bytes.size() - at));
        // A read of 0 means that the file shrank; without this test the loop would not end.
        if (read <= 0 || std::memcmp(piece.data(), bytes.constData() + at, size_t(read)) != 0)
            return false;
        at += read;
    }
    // Nothing may follow what was compared: the file may have grown since its size was asked.
    return file.read(piece.data(), 1) == 0;
}

std::optional<Store::Kept> KeptReadAhead::take(const QString& path)
{
    wait();
    std::optional<Store::Kept> kept;
    if (m_kept && QFileInfo(path).absoluteFilePath() == m_path && holdsExactly(m_path, m_bytes))
        kept = std::move(m_kept);
    // A moved-from optional still counts as set, so this reset is what makes a second call answer
    // none.
    m_kept.reset();
    m_path.clear();
    m_bytes.clear();
    return kept;
}

/*
 * Holds the store's state behind main-thread getters and setters that emit a change signal, and
 * mirrors part of it to storage. Token, server and theme go to the platform keychain, the pending
 * queue is written to disk by its own setter, and the kept lists and views are written when
 * saveKept() is called. Some setters signal only when assign() returns true, others on every call.
 * The detached and restoring flags hold back the disk writes, and the generation number lets late
 * request failures be recognised as belonging to an earlier session.
 */
#include "store/Store.h"
#include "store/StoreJson.h"

#include <QFileInfo>

namespace {

const QString tokenItem = QStringLiteral("token");
const QString serverItem = QStringLiteral("server");
const QString darkThemeItem = QStringLiteral("darkTheme");
const QString pendingFile = QStringLiteral("pending.json");
const QString keptFile = QStringLiteral("kept.json");

}  // namespace

// The reference points at the member itself, so a later setToken() changes what the caller sees.
// Copy the value if it must outlast a set or a co_await. The same goes for the other getters here
// that return references.
const std::optional<QString>& Store::token() const
{
    assertMainThread();
    return m_token;
}

void Store::setToken(std::optional<QString> token)
{
    if (assign(m_token, std::move(token)))
        Q_EMIT tokenChanged();
    // Runs even when assign() reported no change, and after the signal, so a directly connected
    // slot runs before the keychain is written. An empty optional is passed on as it is.
    if (m_usesKeychain)
        m_platform.keychain->writeText(tokenItem, m_token);
}

const QString& Store::server() const
{
    assertMainThread();
    return m_server;
}

void Store::setServer(QString server)
{
    if (assign(m_server, std::move(server)))
        Q_EMIT serverChanged();
    if (m_usesKeychain)
        m_platform.keychain->writeText(serverItem, m_server);
}

bool Store::darkTheme() const
{
    assertMainThread();
    return m_darkTheme;
}

void Store::setDarkTheme(bool darkTheme)
{
    if (assign(m_darkTheme, std::move(darkTheme)))
        Q_EMIT darkThemeChanged();
    // Stored as "1" for dark and as no value for light. Unlike token and server, this write does
    // not depend on m_usesKeychain.
    m_platform.keychain->writeText(darkThemeItem, m_darkTheme ? std::optional<QString>(QStringLiteral("1")) : std::nullopt);
}

const std::optional<Me>& Store::me() const
{
    assertMainThread();
    return m_me;
}

// Signals on every call without comparing, so setting an equal value still notifies. setState(),
// setToast(), setTransport() and setDisk() do the same.
void Store::setMe(std::optional<Me> me)
{
    assertMainThread();
    m_me = std::move(me);
    Q_EMIT meChanged();
}

const std::optional<State>& Store::state() const
{
    assertMainThread();
    return m_state;
}

void Store::setState(std::optional<State> state)
{
    assertMainThread();
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

const Store::Views& Store::views() const
{
    assertMainThread();
    return m_views;
}

void Store::setViews(Views views)
{
    if (!assign(m_views, std::move(views)))
        return;
    // Marked before the signal, so that a directly connected slot already finds the index stale.
    // Equal views return above and leave the flag as it was.
    m_taskIndexStale = true;
    Q_EMIT viewsChanged();
}

const QSet<QString>& Store::loaded() const
{
    assertMainThread();
    return m_loaded;
}

void Store::setLoaded(QSet<QString> loaded)
{
    if (assign(m_loaded, std::move(loaded)))
        Q_EMIT loadedChanged();
}

const std::optional<QString>& Store::message() const
{
    assertMainThread();
    return m_message;
}

void Store::setMessage(std::optional<QString> message)
{
    if (assign(m_message, std::move(message)))
        Q_EMIT messageChanged();
}

const std::optional<Store::Toast>& Store::toast() const
{
    assertMainThread();
    return m_toast;
}

void Store::setToast(std::optional<Toast> toast)
{
    assertMainThread();
    m_toast = std::move(toast);
    Q_EMIT toastChanged();
}

const QList<Store::Pending>& Store::pending() const
{
    assertMainThread();
    return m_pending;
}

void Store::setPending(QList<Pending> pending)
{
    if (assign(m_pending, std::move(pending)))
        Q_EMIT pendingChanged();
    // Called even if the queue did not change, so setting the same list again also retries a write
    // that failed earlier.
    savePending();
}

bool Store::waiting() const
{
    assertMainThread();
    return m_waiting;
}

void Store::setWaiting(bool waiting)
{
    if (assign(m_waiting, std::move(waiting)))
        Q_EMIT waitingChanged();
}

const QMap<QString, qint64>& Store::nextOffsets() const
{
    assertMainThread();
    return m_nextOffsets;
}

void Store::setNextOffsets(QMap<QString, qint64> nextOffsets)
{
    if (assign(m_nextOffsets, std::move(nextOffsets)))
        Q_EMIT nextOffsetsChanged();
}

const QMap<QString, qint64>& Store::revisions() const
{
    assertMainThread();
    return m_revisions;
}

void Store::setRevisions(QMap<QString, qint64> revisions)
{
    if (assign(m_revisions, std::move(revisions)))
        Q_EMIT revisionsChanged();
}

const QSet<QString>& Store::loadingMore() const
{
    assertMainThread();
    return m_loadingMore;
}

void Store::setLoadingMore(QSet<QString> loadingMore)
{
    if (assign(m_loadingMore, std::move(loadingMore)))
        Q_EMIT loadingMoreChanged();
}

qint64 Store::generation() const
{
    assertMainThread();
    return m_generation;
}

// dropFailedFetch() compares this number with the one noted for the request: if 4 was noted and it
// is now 5, the failure is dropped without a message or a sign-out.
void Store::setGeneration(qint64 generation)
{
    if (assign(m_generation, std::move(generation)))
        Q_EMIT generationChanged();
}

bool Store::detached() const
{
    assertMainThread();
    return m_detached;
}

// While this is set, saveKept() and savePending() return before touching the disk, and changes
// live in memory only.
void Store::setDetached(bool detached)
{
    if (assign(m_detached, std::move(detached)))
        Q_EMIT detachedChanged();
}

bool Store::restoring() const
{
    assertMainThread();
    return m_restoring;
}

// Holds back savePending() but not saveKept(). Clearing it writes nothing by itself; a queue
// changed meanwhile reaches the disk with the next savePending().
void Store::setRestoring(bool restoring)
{
    if (assign(m_restoring, std::move(restoring)))
        Q_EMIT restoringChanged();
}

const std::optional<Transport>& Store::transport() const
{
    assertMainThread();
    return m_transport;
}

void Store::setTransport(std::optional<Transport> transport)
{
    assertMainThread();
    m_transport = std::move(transport);
    Q_EMIT transportChanged();
}

const Disk& Store::disk() const
{
    assertMainThread();
    return m_disk;
}

void Store::setDisk(Disk disk)
{
    assertMainThread();
    m_disk = std::move(disk);
    Q_EMIT diskChanged();
}

const QMap<QString, qint64>& Store::active() const
{
    assertMainThread();
    return m_active;
}

void Store::setActive(QMap<QString, qint64> active)
{
    if (assign(m_active, std::move(active)))
        Q_EMIT activeChanged();
}

bool Store::tzSent() const
{
    assertMainThread();
    return m_tzSent;
}

void Store::setTzSent(bool tzSent)
{
    if (assign(m_tzSent, std::move(tzSent)))
        Q_EMIT tzSentChanged();
}

const QSet<QUuid>& Store::ticking() const
{
    assertMainThread();
    return m_ticking;
}

void Store::setTicking(QSet<QUuid> ticking)
{
    if (assign(m_ticking, std::move(ticking)))
        Q_EMIT tickingChanged();
}

bool Store::flushing() const
{
    assertMainThread();
    return m_flushing;
}

void Store::setFlushing(bool flushing)
{
    if (assign(m_flushing, std::move(flushing)))
        Q_EMIT flushingChanged();
}

const QString& Store::searchQuery() const
{
    assertMainThread();
    return m_searchQuery;
}

void Store::setSearchQuery(QString searchQuery)
{
    if (assign(m_searchQuery, std::move(searchQuery)))
        Q_EMIT searchQueryChanged();
}

bool Store::searchFailed() const
{
    assertMainThread();
    return m_searchFailed;
}

void Store::setSearchFailed(bool searchFailed)
{
    if (assign(m_searchFailed, std::move(searchFailed)))
        Q_EMIT searchFailedChanged();
}

void Store::showToast(const QString& text, std::function<void()> undo)
{
    // A fresh id per call keeps two toasts with the same text distinct.
    setToast(Toast{QUuid::createUuid(), text, std::move(undo)});
}

// Scans the lists in order and returns a copy of the first match, which stays valid after a later
// setState(). A missing id, no loaded state and an unknown id all give nullopt.
std::optional<TaskList> Store::listByID(std::optional<qint64> id) const
{
    if (!id || !state())
        return std::nullopt;
    for (const TaskList& list : m_state->lists) {
        if (list.id == *id)
            return list;
    }
    return std::nullopt;
}

// Neither setState() nor setViews() calls this, so code that changes them has to call it for the
// change to be kept.
void Store::saveKept()
{
    assertMainThread();
    if (m_detached)
        return;
    try {
        m_disk.rewriteBytes(m_keptEncoder.encode(m_state, m_views), keptFile);
    } catch (const DiskError&) {
        // The views stay in memory; the next save tries again.
    }
}

void Store::savePending()
{
    assertMainThread();
    if (m_detached || m_restoring)
        return;
    try {
        // Must come before the write, which would otherwise replace the unreadable file. A
        // DiskError thrown here skips the write too and leaves the queue in memory.
        setAsideUnreadablePending();
        m_disk.write(m_pending, pendingFile);
        // Taken after the write, so the next save recognises the file as its own and skips reading
        // it back.
        m_pendingStamp = stampOf(m_disk.file(pendingFile));
    } catch (const DiskError&) {
        // The queue stays in memory; the next change of it writes the file again.
    }
}

std::optional<Store::FileStamp> Store::stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    // A file of 120 bytes that something else rewrites to 130 gets a different stamp, and is then
    // read back before the next write.
    return FileStamp{info.absoluteFilePath(), info.size(), info.lastModified()};
}

void Store::setAsideUnreadablePending()
{
    // A queue file that no longer reads back holds changes that were never sent: writing over it
    // would lose them for good, so it is renamed out of the way first. A file this store wrote or
    // read itself is not read again.
    const std::optional<FileStamp> stamp = stampOf(m_disk.file(pendingFile));
    // With no file there is nothing to lose, and a matching stamp means the content is already
    // known.
    if (!stamp || stamp == m_pendingStamp)
        return;
    try {
        // The result is discarded; only whether reading throws matters.
        m_disk.read<QList<Pending>>(pendingFile);
    } catch (const DiskError&) {
        m_disk.setAside(pendingFile);
    }
}

#include "store/Store.h"
#include "store/KeptReadAhead.h"
#include "store/StoreJson.h"

#include "platform/DataFolder.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QString keptFile = QStringLiteral("kept.json");
const QString meFile = QStringLiteral("me.json");
const QString pendingFile = QStringLiteral("pending.json");
const QString serverItem = QStringLiteral("server");
const QString darkThemeItem = QStringLiteral("darkTheme");
const QString tokenItem = QStringLiteral("token");

// Start-up and restore take a file that cannot be read or decoded as no file at all.
template <class T>
std::optional<T> readOrNone(const Disk& disk, const QString& name)
{
    try {
        return disk.read<T>(name);
    } catch (const DiskError&) {
        return std::nullopt;
    }
}

// A task checked off less than a second before the last store ended stays in its open views: the
// tick that takes it out never came. Nothing else leaves a done task in an open view, and nothing
// would take it out later while the server's state stays as it is.
Store::Views withoutUnfinishedTicks(Store::Views views)
{
    const auto done = [](const TaskItem& task) { return task.done; };
    for (auto view = views.begin(); view != views.end(); ++view) {
        if (view.key().startsWith(QLatin1String("done")) || view.key() == QLatin1String("search"))
            continue;
        if (std::any_of(view->cbegin(), view->cend(), done))
            view->removeIf(done);
    }
    return views;
}

QString accountKey(const QString& server, qint64 accountId)
{
    return server + u'/' + QString::number(accountId);
}

}  // namespace

std::shared_ptr<Keychain> Store::Platform::systemKeychain()
{
    auto keychain = std::make_shared<SecretServiceKeychain>(keychainGroup(AppInfo::current()));
    // The ones the constructor reads, in its order.
    keychain->prefetch({serverItem, darkThemeItem, tokenItem});
    return keychain;
}

Store::Platform Store::Platform::system(std::shared_ptr<Keychain> keychain, std::shared_ptr<KeptReadAhead> keptReadAhead)
{
    return Platform{std::move(keychain), AppInfo::current(), offlineDataFolder(), std::move(keptReadAhead)};
}

std::shared_ptr<KeptReadAhead> Store::Platform::systemKeptReadAhead()
{
    return std::make_shared<KeptReadAhead>(offlineDataFolder());
}

Store::Store(std::optional<Disk> disk, Platform platform, QObject* parent)
    : QObject(parent),
      m_platform(std::move(platform)),
      m_usesKeychain(!disk),
      m_root(disk ? *disk : Disk(m_platform.dataFolder)),
      m_disk(m_root)
{
    Keychain& keychain = *m_platform.keychain;

    // The first values are stored as they are read: writing them back would change nothing.
    m_server = defaultServer(keychain, m_platform.appInfo);
    m_darkTheme = utf8Text(keychain.read(darkThemeItem)).has_value();

    // Through the setter, so that a token item that is not text is removed from the keychain.
    setToken(disk ? std::nullopt : utf8Text(keychain.read(tokenItem)));

    bool unmerged = false;
    if (m_token) {
        const std::optional<qint64> accountId = readOrNone<qint64>(m_root, sessionFileName(m_server, *m_token));
        if (accountId) {
            const Disk account = accountDisk(accountKey(m_server, *accountId), m_root);
            try {
                adoptOfflineCopy(m_root, account);
                setDisk(account);
            } catch (const DiskError&) {
                // The root's changes are older than any made from now on. In the account's folder
                // the new ones would queue and go out ahead of them, so the store works in the root,
                // holding its queue back, until a merge goes through.
                unmerged = true;
                setMessage(tr("Couldn’t restore older changes. They’re still on this device. Restart to retry."));
            }
        }
    }

    if (m_token || disk)
        restore();
    else
        setDetached(true);
    // Whatever was read ahead is of no use once the start is over.
    m_platform.keptReadAhead.reset();
    // The refresh ties a session in the root to its account's folder when it fetches the account,
    // which it does only when the account is missing.
    if (unmerged)
        setMe(std::nullopt);
}

std::optional<Store::Kept> Store::readKept() const
{
    if (m_platform.keptReadAhead) {
        if (std::optional<Kept> kept = m_platform.keptReadAhead->take(m_disk.file(keptFile)))
            return kept;
    }
    return readOrNone<Kept>(m_disk, keptFile);
}

void Store::restore()
{
    assertMainThread();
    setRestoring(true);

    std::optional<Kept> kept = readKept();
    setState(kept ? std::move(kept->state) : std::nullopt);
    setViews(kept ? withoutUnfinishedTicks(std::move(kept->views)) : Views());
    setLoaded(QSet<QString>(m_views.keyBegin(), m_views.keyEnd()));

    setMe(readOrNone<Me>(m_disk, meFile));

    std::optional<QList<Pending>> queue;
    try {
        queue = m_disk.read<QList<Pending>>(pendingFile);
    } catch (const DiskError&) {
        // A queue that no longer reads holds changes that were never sent. It goes out of the way
        // now, not at the next save: until then an end of the session would take the folder for
        // one with nothing unsent and delete it.
        try {
            m_disk.setAside(pendingFile);
        } catch (const DiskError&) {
            // The end of the session still sees the file, and the next save tries again.
        }
    }
    m_pendingStamp = queue ? stampOf(m_disk.file(pendingFile)) : std::nullopt;
    setPending(queue ? std::move(*queue) : QList<Pending>());
    setWaiting(!m_pending.isEmpty());

    setRestoring(false);
}

void Store::claim(const Me& me)
{
    assertMainThread();
    if (!m_token || !me.accountId)
        return;
    const QString token = *m_token;
    if (m_disk != m_root)
        return;

    const Disk target = accountDisk(accountKey(m_server, *me.accountId), m_root);
    if (target.exists()) {
        adoptOfflineCopy(m_root, target);
        setDisk(target);
        restore();
    } else {
        // The data in memory is what the root holds, so no restore follows the move.
        if (m_root.exists()
            && std::rename(QFile::encodeName(m_root.dir()).constData(), QFile::encodeName(target.dir()).constData()) != 0)
            throw DiskError(DiskError::Kind::Move, m_root.dir(), QString::fromLocal8Bit(std::strerror(errno)));
        setDisk(target);
    }

    try {
        m_root.write(*me.accountId, sessionFileName(m_server, token));
    } catch (const DiskError&) {
        // Without its session file the token opens in the root at the next start and is claimed again.
    }
}

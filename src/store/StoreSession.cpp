#include "store/Store.h"

#include "api/Errors.h"
#include "api/RecordsJson.h"
#include "store/StoreJson.h"
#include "store/UserErrorText.h"

#include <QFile>
#include <QJsonDocument>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QByteArray jsonBody(const QJsonObject& body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

bool holdsUnreadableQueue(const Disk& disk)
{
    try {
        disk.read<QList<Store::Pending>>(QStringLiteral("pending.json"));
        return false;
    } catch (const DiskError&) {
        return true;
    }
}

// One rename of the whole folder, so that the data set aside stays together.
void moveFolder(const Disk& from, const Disk& to)
{
    if (std::rename(QFile::encodeName(from.dir()).constData(), QFile::encodeName(to.dir()).constData()) != 0)
        throw DiskError(DiskError::Kind::Move, from.dir(), QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

QCoro::Task<> Store::startEmail(QString email)
{
    const API api = this->api();
    const QByteArray body = jsonBody(QJsonObject{{QStringLiteral("email"), email}});
    co_await api.send(QStringLiteral("POST"), QStringLiteral("/auth/email/start"), body);
}

QCoro::Task<> Store::verifyEmail(QString email, QString code)
{
    // Noted before the code is sent, not when signIn starts: a session that starts or ends while the
    // code is checked must not be replaced by the token that comes back late.
    const SignInMark mark{generation(), server()};
    const API api = this->api();
    const QByteArray body = jsonBody(QJsonObject{
        {QStringLiteral("email"), email}, {QStringLiteral("code"), code}, {QStringLiteral("native"), true}});
    const API::Answer answer = co_await api.send(QStringLiteral("POST"), QStringLiteral("/auth/email/verify"), body);
    const Session session = json::decode<Session>(answer.body);
    co_await signIn(session.token, mark);
}

QCoro::Task<> Store::signInWithGoogle(QString idToken)
{
    return signInWithCredential(QStringLiteral("/auth/google"),
                                QJsonObject{{QStringLiteral("credential"), idToken}, {QStringLiteral("native"), true}});
}

QCoro::Task<> Store::signInWithCredential(QString path, QJsonObject body)
{
    // The token answered belongs to the server it was asked of; see verifyEmail.
    const SignInMark mark{generation(), server()};
    const std::optional<QString> token = co_await fetchSession(false, path, body);
    if (!token)
        co_return;
    try {
        co_await signIn(*token, mark);
    } catch (...) {
        setMessage(errorDescription(std::current_exception()));
    }
}

QCoro::Task<> Store::signIn(QString token)
{
    return signIn(std::move(token), SignInMark{generation(), server()});
}

QCoro::Task<> Store::signIn(QString token, SignInMark mark)
{
    const API api{mark.server, token, transport()};
    const Me me = co_await api.me();

    // From here to the token nothing waits, so no other operation runs in between.
    if (generation() != mark.generation || server() != mark.server)
        throw CancellationError();
    if (!me.accountId)
        throw APIError(0, tr("Update the server before signing in"));

    // Data in the root belongs to a session whose account was never learnt: it may be another
    // account's, so it is kept apart instead of being shown to this one.
    if (hasOfflineData(root())) {
        const QString key = QStringLiteral("unclaimed/") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        moveFolder(root(), accountDisk(key, root()));
        setMessage(tr("An older offline copy was set aside because its account couldn’t be verified."));
    }

    setGeneration(generation() + 1);
    setDisk(accountDisk(server() + u'/' + QString::number(*me.accountId), root()));
    try {
        root().write(*me.accountId, sessionFileName(server(), token));
    } catch (const DiskError&) {
        // Without it the next start works in the root until a refresh claims the account again.
    }
    setDetached(false);
    restore();
    setMe(me);
    try {
        disk().write(me, QStringLiteral("me.json"));
    } catch (const DiskError&) {
        // The account is fetched again by the next refresh that misses it.
    }
    setToken(token);
}

void Store::endSession(bool discard)
{
    setGeneration(generation() + 1);
    const bool wasDetached = detached();
    setDetached(true);

    if (token())
        root().remove(sessionFileName(server(), *token()));

    // The queue in memory is read before it is emptied below; the files stay as last written. A
    // queue on disk that does not read, or one set aside, restores as empty but holds changes that
    // were never sent: the folder stays for them too.
    bool remove = true;
    if (!discard)
        remove = !wasDetached && pending().isEmpty() && !hasDrafts(disk().dir()) && !hasSetAsideChanges(disk().dir())
                 && !holdsUnreadableQueue(disk());
    if (remove)
        removeFile(disk().dir());

    setToken(std::nullopt);
    setWaiting(false);
    setToast(std::nullopt);
    setTicking({});
    setNextOffsets({});
    setRevisions({});
    setLoadingMore({});
    setSearchQuery(QString());
    setSearchFailed(false);
    setMe(std::nullopt);
    setState(std::nullopt);
    setViews({});
    m_keptEncoder.clear();
    m_appliedLoads.clear();
    setLoaded({});
    setPending({});
    setTzSent(false);
}

QCoro::Task<> Store::signOut()
{
    const API ended = api();
    endSession(false);
    try {
        co_await ended.send(QStringLiteral("POST"), QStringLiteral("/auth/logout"));
    } catch (...) {
        // The session has ended on this device already; a failed logout changes nothing here.
    }
}

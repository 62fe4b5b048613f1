#pragma once

#include "api/API.h"
#include "api/Records.h"
#include "platform/AppInfo.h"
#include "platform/Keychain.h"
#include "platform/Transport.h"
#include "store/Disk.h"
#include "store/KeptEncoder.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class KeptReadAhead;

// The one observable state of the application. Every field is read through its accessor and
// written through its setter; each observable field has a <field>Changed signal. A setter stores an
// equal value without a signal, except for the fields whose type has no equality (me, state, toast,
// transport, disk), which signal on every set. A setter's side effect (a keychain write, saving the
// queue) runs on every set, equal or not. Everything runs on the main thread.
class Store final : public QObject {
    Q_OBJECT

public:
    // ---- Nested types ----

    // Cached task views by view key ("inbox", "list:7", "lists", "done", "done:inbox", "search").
    using Views = QMap<QString, QList<TaskItem>>;

    // One queued task change.
    struct Pending {
        QUuid id;  // of the change, new for every change
        QUuid task;
        QString method;  // "PUT", "PATCH" or "DELETE"
        std::optional<QByteArray> body;  // a JSON object

        bool operator==(const Pending&) const = default;
    };

    // A transient notice. Without equality: every set of toast signals.
    struct Toast {
        QUuid id;  // new for every toast
        QString text;
        std::function<void()> undo;  // empty: no Undo
    };

    // What "kept.json" holds: the server state and the task views.
    struct Kept {
        std::optional<State> state;
        Views views;
    };

    // The platform services the store works with. The application takes system(); tests hand in
    // an in-memory keychain, their own application information and a temporary data folder.
    struct Platform {
        std::shared_ptr<Keychain> keychain;
        AppInfo appInfo;
        QString dataFolder;  // the root data folder used when no Disk is given
        // The cache of dataFolder read ahead, if one was begun: the restore of the start takes it.
        std::shared_ptr<KeptReadAhead> keptReadAhead = nullptr;

        // The desktop's keychain, already reading the settings the store starts with: made first
        // thing, its round trips to the Secret Service run while the rest of the application starts.
        static std::shared_ptr<Keychain> systemKeychain();
        // The desktop's data folder and application information, with that keychain and read-ahead.
        static Platform system(std::shared_ptr<Keychain> keychain, std::shared_ptr<KeptReadAhead> keptReadAhead = nullptr);
        // The cache of the desktop's data folder, already being read and decoded on a thread of its
        // own. Made before Qt starts, so that the application's names must be set first.
        static std::shared_ptr<KeptReadAhead> systemKeptReadAhead();
    };

    // ---- Start-up, restore and claim (StoreStartup.cpp) ----

    // With no Disk: token and server live in the keychain and the data under platform.dataFolder.
    // With a Disk: it is the root data folder, the keychain keeps only the theme, and the store
    // starts without a token. Never fails; a problem becomes message().
    explicit Store(std::optional<Disk> disk, Platform platform, QObject* parent = nullptr);

    // Loads state, views, loaded, me, pending and waiting from the files of disk(). Never fails:
    // a missing or unreadable file loads as empty, and an unreadable queue is set aside. A done task
    // in an open view, checked off too shortly before the last store ended for its tick, is left out.
    void restore();
    // Ties a session that still works in the root folder to the account folder of me.accountId:
    // merges into that folder when it exists, else moves the root there whole. Fails with DiskError
    // (disk() then stays the root, so a later call tries again).
    void claim(const Me& me);

    // ---- Fields and their accessors (StoreFields.cpp) ----

    const std::optional<QString>& token() const;
    void setToken(std::optional<QString> token);  // keychain "token" when usesKeychain()

    const QString& server() const;
    void setServer(QString server);  // keychain "server" when usesKeychain()

    bool darkTheme() const;
    void setDarkTheme(bool darkTheme);  // keychain "darkTheme", always

    const std::optional<Me>& me() const;
    void setMe(std::optional<Me> me);
    // Changes me in place; always signals.
    template <class F>
    void editMe(F&& edit)
    {
        assertMainThread();
        edit(m_me);
        Q_EMIT meChanged();
    }

    const std::optional<State>& state() const;
    void setState(std::optional<State> state);

    const Views& views() const;
    void setViews(Views views);
    // Changes views in place (an element edited, a task moved); always signals.
    template <class F>
    void editViews(F&& edit)
    {
        assertMainThread();
        edit(m_views);
        m_taskIndexStale = true;
        Q_EMIT viewsChanged();
    }

    const QSet<QString>& loaded() const;
    void setLoaded(QSet<QString> loaded);

    const std::optional<QString>& message() const;
    void setMessage(std::optional<QString> message);

    const std::optional<Toast>& toast() const;
    void setToast(std::optional<Toast> toast);

    const QList<Pending>& pending() const;
    void setPending(QList<Pending> pending);  // then savePending()

    bool waiting() const;
    void setWaiting(bool waiting);

    const QMap<QString, qint64>& nextOffsets() const;
    void setNextOffsets(QMap<QString, qint64> nextOffsets);

    const QMap<QString, qint64>& revisions() const;
    void setRevisions(QMap<QString, qint64> revisions);

    const QSet<QString>& loadingMore() const;
    void setLoadingMore(QSet<QString> loadingMore);

    qint64 generation() const;
    void setGeneration(qint64 generation);

    bool detached() const;
    void setDetached(bool detached);

    bool restoring() const;
    void setRestoring(bool restoring);

    // Fixed when the store is made.
    bool usesKeychain() const { return m_usesKeychain; }
    const Disk& root() const { return m_root; }
    const AppInfo& appInfo() const { return m_platform.appInfo; }

    const std::optional<Transport>& transport() const;  // none: the application's own transport
    void setTransport(std::optional<Transport> transport);

    const Disk& disk() const;
    void setDisk(Disk disk);

    const QMap<QString, qint64>& active() const;
    void setActive(QMap<QString, qint64> active);

    bool tzSent() const;
    void setTzSent(bool tzSent);

    const QSet<QUuid>& ticking() const;
    void setTicking(QSet<QUuid> ticking);

    bool flushing() const;
    void setFlushing(bool flushing);

    const QString& searchQuery() const;
    void setSearchQuery(QString searchQuery);

    bool searchFailed() const;
    void setSearchFailed(bool searchFailed);

    // ---- Notices and queries (StoreFields.cpp) ----

    // Replaces any toast with a new one (fresh id); signals even when the text is the same.
    void showToast(const QString& text, std::function<void()> undo = {});
    // The first list of state().lists with that id; none without an id, a state or such a list.
    std::optional<TaskList> listByID(std::optional<qint64> id) const;

    // ---- Task lookup (StoreLookup.cpp) ----

    // The current copy of a task: the first with that id met walking views() in key order and each
    // view in order; none when no cached view holds it. Looked up in an index of the views, made
    // again on the first lookup after they changed.
    std::optional<TaskItem> taskByID(const QUuid& id) const;

    // ---- Cache files (StoreFields.cpp) ----

    // Writes "kept.json" into disk() unless detached; a failure is ignored.
    void saveKept();
    // Writes "pending.json" into disk() unless detached or restoring; a failure is ignored. A
    // "pending.json" there that does not read back as a queue is set aside first, never overwritten.
    void savePending();

    // ---- Sessions: sign-in, sign-out, end of session (StoreSession.cpp) ----

    // Asks the server to mail a sign-in code to the address (sent as given). Throws every failure
    // unchanged; sets no message and ends no session.
    QCoro::Task<> startEmail(QString email);
    // Trades address and code for a token and signs in with it. Throws every failure of the request,
    // of its answer and of signIn unchanged; returns only when signed in.
    QCoro::Task<> verifyEmail(QString email, QString code);
    // Trades a Google ID token for a session. Never throws: a failure is in message() (a 401 ends
    // the session, a cancellation of the request shows nothing).
    QCoro::Task<> signInWithGoogle(QString idToken);
    // Posts a provider credential to path and signs in with the token it answers; never throws.
    QCoro::Task<> signInWithCredential(QString path, QJsonObject body);
    // Proves the token with GET "/me" and starts its session: the account's data folder, its
    // restored cache and the account record, the token last. Throws the request's failures, a
    // CancellationError when a session started or ended or the server address changed meanwhile,
    // and APIError(0, "Update the server before signing in") for an account without an id; after a
    // throw the store and its files are as they were.
    QCoro::Task<> signIn(QString token);
    // Ends the session at once: drops the token and the session's data in memory, and deletes the
    // data folder when discard is set, or else when nothing unsent, no draft and no queue that did
    // not read remains in it (left alone when the store was signed out already). Server address and
    // message stay.
    void endSession(bool discard);
    // Ends the session locally, then tells the server; the outcome of that request is ignored.
    QCoro::Task<> signOut();

    // ---- Fetch wrappers (StoreFetch.cpp) ----

    // A request value of the current server address, token and transport. Made afresh for every
    // request and never kept, so a changed token or address is used by the very next request.
    API api() const;

    // Runs one request with a fresh api() and never throws. Gives the result, or none when the
    // request failed or the session started or ended while it ran (the outcome is then dropped
    // whatever it was). A 401 ends the session (discard false), quiet or not; any other failure
    // becomes message() unless quiet is set or it is a cancellation.
    //
    //     std::optional<Me> me = co_await store.fetchWith<Me>(true, [](API api) { return api.me(); });
    //
    // The request gets its API by value; a coroutine lambda may capture by value, as it lives in
    // this call's frame until the request ends.
    template <class T>
    QCoro::Task<std::optional<T>> fetchWith(bool quiet, std::function<QCoro::Task<T>(API)> request);

    // GET "/me".
    QCoro::Task<std::optional<Me>> fetchMe(bool quiet);
    // DELETE "/me": the answer's bytes when the server deleted the account and no session started
    // or ended meanwhile. The caller then ends the session with discard set.
    QCoro::Task<std::optional<QByteArray>> deleteAccount(bool quiet);
    // API::postForToken: the token of a provider sign-in.
    QCoro::Task<std::optional<QString>> fetchSession(bool quiet, QString path, QJsonObject body);

    // ---- Fetch wrappers of the sync engine (StoreSyncFetch.cpp) ----

    // Each runs one request by the fetch-wrapper rule: none when it failed or the session changed.
    QCoro::Task<std::optional<QList<TaskItem>>> fetchOpenTasks(bool quiet);
    QCoro::Task<std::optional<API::Page>> fetchPage(bool quiet, QString view, std::optional<QString> listId);
    QCoro::Task<std::optional<API::Page>> fetchSearch(bool quiet, QString query);
    QCoro::Task<std::optional<API::Page>> fetchMore(bool quiet, QString key, QString query, qint64 offset,
                                                    QString view, std::optional<QString> listId);
    QCoro::Task<std::optional<QByteArray>> sendTimeZone(bool quiet);
    // GET "/state" without entity tag. The inner optional is empty for a 304.
    QCoro::Task<std::optional<std::optional<State>>> fetchState(bool quiet);
    // The state request the caller gives, with the API value of this moment.
    QCoro::Task<std::optional<std::optional<State>>> fetch(
        bool quiet, std::function<QCoro::Task<std::optional<State>>(API)> request);

    // ---- Refresh and state (StoreRefresh.cpp) ----

    // One pass of keeping up with the server: the account when it is missing (claiming its folder),
    // the queue, and only when the queue is then empty the state, with its entity tag unless forced
    // or changes were just sent. Never throws; refreshes may overlap, only the flush is guarded.
    QCoro::Task<> refresh(bool force);
    // Stores a server state and saves the cache, sends the device's time zone once per session when
    // it differs, and reloads every entered view key, one after another, when the state is new
    // (another revision or day, no state before) or force is set. Never throws. A state handed in
    // here counts as the newest: an answer to a state request that left before it is dropped.
    QCoro::Task<> applyState(State state, bool force);

    // ---- Queue of unsent changes (StoreQueue.cpp) ----

    // What a flush did. emptied: it ended with an empty queue. sent: the queue held changes when it
    // began (when emptied), or at least one change was answered before it stopped (when not).
    struct FlushResult {
        bool emptied = false;
        bool sent = false;

        bool operator==(const FlushResult&) const = default;
    };

    // Appends one change to the queue, saves the queue and the views, and starts a refresh once the
    // caller has returned. Does nothing while detached.
    void enqueue(QUuid task, QString method, std::optional<QJsonObject> body);
    // Sends the queue head first, one change at a time, until it is empty or a change must wait
    // (no connection, 408, 429, 5xx, 401). A flush that finds another one running returns at once.
    QCoro::Task<FlushResult> flush();
    // The end of a flush that set flushing; g is the generation noted at its start.
    void finishFlush(qint64 g);

    // ---- View cache (StoreViews.cpp) ----

    // Counts a screen showing key, then loads the key's first page.
    QCoro::Task<> enter(QString key);
    // Uncounts a screen; the key is forgotten at 0. A key never entered stays as it was.
    void leave(const QString& key);
    // Loads the first page of key ("lists": every open task, split into "inbox" and the list views)
    // and applies it, unless changes wait in the queue. Failures change nothing and show nothing.
    QCoro::Task<> loadView(QString key);

    // ---- Paging and search (StorePaging.cpp) ----

    // Appends the page after the cached part of the view, or reloads the view when the page shows
    // that it changed. Does nothing without a next offset or while a page of the key is loading.
    QCoro::Task<> loadMore(QString key);
    // Replaces the results under "search" with the first page for query (already trimmed). The
    // answer is dropped when a newer search started, when cancellation (if given) was cancelled or
    // is gone, or when the search text changed.
    QCoro::Task<> search(QString query, QPointer<Cancellation> cancellation = nullptr);

    // ---- Task operations (StoreTasks.cpp) ----

    // Each one edits every cached copy of the task at once and queues one change for the server
    // (enqueue saves the queue and the cache and starts the refresh that sends it, after the call
    // has returned). None waits for the network and none fails. Kinds of view key: done keys (every
    // key beginning with "done"), "search", and open keys (every other key); a check-off adds the
    // task to cached done views, the tick and list changes add or remove tasks only in open views,
    // and "search" and done views are only changed in place.

    // View key -> index of the task's first copy in that view, taken at a check-off.
    using Positions = QMap<QString, qint64>;

    // Checks a task off: done in every view, put at the top of the cached done views that lack it,
    // PATCH {"done": true}, the "Done" toast whose Undo reopens it where it was. It stays in the
    // open views for one second (ticking), then leaves them.
    void complete(const TaskItem& task);
    // Reopens a task: open in every view, gone from the done views, back in its list's view at the
    // index positions gives (clamped; 0 without one) and in "search" when positions names it,
    // unless those views still hold it. PATCH {"done": false}. Callers other than Undo pass {}.
    void reopen(const TaskItem& task, const Positions& positions);
    // Removes the task's draft and every copy of it; DELETE.
    void deleteTask(const TaskItem& task);
    // Sends fields as they are (PATCH) and makes the same change with apply on the current copy,
    // which then stands in its own open view only (kept in place, or put at the top) and is
    // replaced in place in the done views and "search". Its list name follows its list id.
    void update(const TaskItem& task, const QJsonObject& fields, const std::function<void(TaskItem&)>& apply);
    // update with {"list_id": id or null}; nothing when the task is in that list already.
    void moveToList(const TaskItem& task, std::optional<qint64> listId);
    // The task's kept draft text; none when there is none or it cannot be read.
    std::optional<QString> draft(const QUuid& id) const;
    // Keeps (text) or removes (none) the task's draft file; nothing while detached. Errors ignored.
    void saveDraft(const std::optional<QString>& text, const QUuid& id);

    // One new task per non-blank line (trimmed of spaces and tabs, cut to 500 characters), shown
    // at the top of its view in the order of the lines (the view of key is made when not cached);
    // one PUT each, the last line's first. key is "inbox" or "list:" followed by a list id.
    void addTasks(const QString& text, const QString& key);
    // Moves the tasks at the offsets from (counted before the move) as one block before the task
    // at offset to (the end when to is the view's length), then queues for every moved task, in
    // the new order, PATCH {"after": the lower-case UUID of the task now before it, or null}.
    // Nothing when the view is not cached or an offset is out of range.
    void moveTasks(const QString& key, const QSet<qsizetype>& from, qsizetype to);

    // ---- List commands (StoreLists.cpp) ----

    // One list command: sends its request with the given API value and gives the answered state.
    using Command = std::function<QCoro::Task<State>(API)>;

    // Sends the queue first, refuses while changes remain ("Wait for your changes to sync, then
    // try again.", also as a toast), runs op and applies its state with force. None means success;
    // otherwise the text of the failure, shown as a toast too, except "Session ended" (the session
    // changed meanwhile or the server answered 401, which ends it), which shows nothing.
    QCoro::Task<std::optional<QString>> run(Command op);
    // True when the list was made; a name blank after trimming sends nothing.
    QCoro::Task<bool> createList(QString name);
    QCoro::Task<std::optional<QString>> deleteList(qint64 id);
    QCoro::Task<std::optional<QString>> moveListToInbox(qint64 id);
    // The done tasks of one list (the Inbox's are cleared with run and API::clearDone("inbox")).
    QCoro::Task<std::optional<QString>> clearDone(qint64 id);
    // Reorders the lists as a drag asks, on a copy of the state's lists: one run of API::moveList
    // per moved list, in the new order, each naming the list now before it; stops at the first
    // that does not succeed. The stored state changes only with the states the server answers.
    QCoro::Task<> moveLists(QSet<qsizetype> from, qsizetype to);

Q_SIGNALS:
    void tokenChanged();
    void serverChanged();
    void darkThemeChanged();
    void meChanged();
    void stateChanged();
    void viewsChanged();
    void loadedChanged();
    void messageChanged();
    void toastChanged();
    void pendingChanged();
    void waitingChanged();
    void nextOffsetsChanged();
    void revisionsChanged();
    void loadingMoreChanged();
    void generationChanged();
    void detachedChanged();
    void restoringChanged();
    void transportChanged();
    void diskChanged();
    void activeChanged();
    void tzSentChanged();
    void tickingChanged();
    void flushingChanged();
    void searchQueryChanged();
    void searchFailedChanged();

private:
    // ---- Task operations internals (StoreTasks.cpp) ----

    // Mark the first copy of the task in every view done (at that time) or open. They do not save:
    // the change queued right after saves the queue first and then the cache.
    void markDone(const QUuid& id, const QDateTime& at);
    void markUndone(const QUuid& id);
    // One second after a check-off: the task leaves the open views, unless a session started or
    // ended meanwhile or it was reopened.
    QCoro::Task<> tick(TaskItem task, qint64 generation);

    // ---- Sync engine internals (StoreRefresh.cpp, StoreViews.cpp, StorePaging.cpp) ----

    // Answers with the server's state (the refresh's, the one after the time-zone update, a list
    // command's) can arrive out of order: each request is numbered as it leaves, and an answer to
    // one that left before the state held now was made before it, and is dropped.
    QCoro::Task<> applyState(State state, bool force, quint64 ticket);
    // True, and ticket the state held from now on, unless a state of a later ticket is held.
    bool takesState(quint64 ticket);
    quint64 m_stateTickets = 0;
    quint64 m_appliedState = 0;

    QCoro::Task<> fillLists();
    QCoro::Task<> appendNextPage(QString key, qint64 offset);
    quint64 m_searchSequence = 0;  // of the latest search

    // ---- Sessions and fetch wrappers internals (StoreSession.cpp, StoreFetch.cpp) ----

    // What a sign-in noted before its first request: its session counts only when neither the
    // session nor the server address changed until it is ready to start.
    struct SignInMark {
        qint64 generation = 0;
        QString server;
    };
    QCoro::Task<> signIn(QString token, SignInMark mark);

    // The failure half of the fetch-wrapper rule.
    void dropFailedFetch(const std::exception_ptr& error, qint64 notedGeneration, bool quiet);

    // The store belongs to the main thread: no locks guard it.
    void assertMainThread() const { Q_ASSERT(QThread::currentThread() == thread()); }

    // Stores value; true when it differed, so the caller signals.
    template <class T>
    bool assign(T& field, T&& value)
    {
        assertMainThread();
        if (field == value)
            return false;
        field = std::move(value);
        return true;
    }

    // What is known of a "pending.json" that reads back as a queue, so that a save can tell that
    // the file it is about to replace is still its own.
    struct FileStamp {
        QString path;
        qint64 size = -1;
        QDateTime modified;

        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> stampOf(const QString& path);
    // The cache of disk(), as restore takes it: what was read ahead when it is of this very file,
    // else the file decoded; none when it is missing or cannot be read or decoded.
    std::optional<Kept> readKept() const;
    void setAsideUnreadablePending();

    Platform m_platform;

    std::optional<QString> m_token;
    QString m_server;
    bool m_darkTheme = false;
    std::optional<Me> m_me;
    std::optional<State> m_state;
    Views m_views;
    // Each task id's first copy in m_views, as taskByID finds it. The pointers stay valid while
    // m_views is not written, and every write through setViews and editViews marks them stale.
    mutable QHash<QUuid, const TaskItem*> m_taskIndex;
    mutable bool m_taskIndexStale = true;
    KeptEncoder m_keptEncoder;  // what saveKept wrote last, by view
    QSet<QString> m_loaded;
    std::optional<QString> m_message;
    std::optional<Toast> m_toast;
    QList<Pending> m_pending;
    bool m_waiting = false;
    QMap<QString, qint64> m_nextOffsets;
    QMap<QString, qint64> m_revisions;
    QSet<QString> m_loadingMore;
    qint64 m_generation = 0;
    bool m_detached = false;
    bool m_restoring = false;
    const bool m_usesKeychain;
    const Disk m_root;
    std::optional<Transport> m_transport;
    Disk m_disk;
    QMap<QString, qint64> m_active;
    bool m_tzSent = false;
    QSet<QUuid> m_ticking;
    bool m_flushing = false;
    // Answers to view loads can arrive out of order, and one that left before a change was made
    // cannot hold it: loads are numbered as they leave, each view remembers the number of the
    // answer it holds, and every queued change raises a count that a load compares on its return.
    quint64 m_loadTickets = 0;
    QMap<QString, quint64> m_appliedLoads;
    quint64 m_changesMade = 0;
    QString m_searchQuery;
    bool m_searchFailed = false;

    std::optional<FileStamp> m_pendingStamp;
};

template <class T>
QCoro::Task<std::optional<T>> Store::fetchWith(bool quiet, std::function<QCoro::Task<T>(API)> request)
{
    const qint64 noted = generation();
    std::exception_ptr failure;
    try {
        T result = co_await request(api());
        if (generation() != noted)
            co_return std::nullopt;
        co_return std::optional<T>(std::move(result));
    } catch (...) {
        failure = std::current_exception();
    }
    dropFailedFetch(failure, noted, quiet);
    co_return std::nullopt;
}

// Folds the data files of a session that ran in `from` into `into`: the queues joined (into's
// changes first, a change already there not twice), the views merged so that the tasks changed by
// from's queue take from's copies, the drafts moved. Afterwards `from` holds no "kept.json",
// "me.json", "pending.json" or draft; other files stay. Fails with DiskError at the first failure;
// what was written stays written and `from` keeps what was not yet removed, so running it again
// finishes the job. A queue or cache of `into` that does not read is set aside and counts as none,
// as does a draft there that a draft of `from` would replace; a cache of `from` that does not read
// counts as none, and a draft of `from` that does not read is set aside into `into`.
void adoptOfflineCopy(const Disk& from, const Disk& into);

// ---- View keys (StoreViews.cpp) ----

// "inbox" for no list, else "list:" followed by the decimal id.
QString viewKey(std::optional<qint64> listId);

// The view name and list id of the task query that loads a view key.
struct ViewRequest {
    QString view;
    std::optional<QString> listId;

    bool operator==(const ViewRequest&) const = default;
};
// "today", "inbox" and "done" name their own view; a key beginning with "list:" names "list", any
// other "done", with the key's text after its first five characters as the list id.
ViewRequest viewRequest(const QString& key);

// ---- Task operations (StoreTasks.cpp) ----

// The index of the first task with that id.
std::optional<qsizetype> indexOfTask(const QList<TaskItem>& tasks, const QUuid& id);

// The non-empty pieces of text between line breaks: characters whose first scalar is U+000A to
// U+000D, U+0085, U+2028 or U+2029 (a CR LF pair is one break).
QStringList splitLines(const QString& text);

// True when from is not empty, every offset lies inside a sequence of count items and to is from
// 0 to count.
bool isValidMove(qsizetype count, const QSet<qsizetype>& from, qsizetype to);

// The items at the offsets of from taken out, in their order, and put back as one block before
// the item that stood at offset to (at the end when to is the count): the drag-and-drop rule of
// the task and list views. The move must be valid (isValidMove).
template <class T>
QList<T> moveOffsets(const QList<T>& items, const QSet<qsizetype>& from, qsizetype to)
{
    QList<T> before;
    QList<T> moved;
    QList<T> after;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (from.contains(i))
            moved.append(items[i]);
        else if (i < to)
            before.append(items[i]);
        else
            after.append(items[i]);
    }
    return before + moved + after;
}

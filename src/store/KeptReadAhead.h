#pragma once

#include "store/Store.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <thread>

// Reads and decodes, on a thread of its own, the task cache a starting store will most likely
// restore: of the data folder's own "kept.json" and those of its account folders, the one written
// last, which is the cache of the account used last. Decoding a large cache is much of what a start
// costs before its first paint; begun before Qt starts, it runs while Qt does.
//
// A guess, never trusted: the store takes the decoded cache only for the file it restores and only
// when that file, read again, holds exactly the bytes that were decoded here. Anything else (another
// account, a file changed since, a file that did not decode) is read as though there were no guess.
class KeptReadAhead {
public:
    explicit KeptReadAhead(QString dataFolder);
    ~KeptReadAhead();

    KeptReadAhead(const KeptReadAhead&) = delete;
    KeptReadAhead& operator=(const KeptReadAhead&) = delete;

    // The cache decoded from path, when the file there still holds exactly the bytes decoded;
    // waits for the thread. Taken at most once: the first call gives up what was read, whatever it
    // answers.
    std::optional<Store::Kept> take(const QString& path);

    // Waits until the cache is read and decoded. Public for tests.
    void wait();

    // The file the guess falls on, of the data folder and its account folders; empty for none.
    static QString newestCache(const QString& dataFolder);

private:
    std::thread m_thread;
    QString m_path;
    QByteArray m_bytes;
    std::optional<Store::Kept> m_kept;
};

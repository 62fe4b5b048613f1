#pragma once

#include "api/Json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

// A failure of the data folders: a folder that cannot be made, listed or moved, or a file that
// cannot be written, read, decoded or set aside.
class DiskError : public std::exception {
public:
    enum class Kind { CreateFolder, Write, Read, Decode, List, Move, SetAside };

    DiskError(Kind kind, QString path, QString detail);

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }  // the file or folder concerned
    const QString& detail() const { return m_detail; }
    // A sentence a message can show: what failed, where, and why.
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QString m_detail;
    QByteArray m_what;
};

// One data folder. It is made, with its missing parents, by the first write. Folders are made
// readable by their owner only, and so is every file written: other local users have no business
// reading a task cache or a queue of changes.
class Disk {
public:
    explicit Disk(const QString& dir);  // kept absolute and clean, so two Disks compare by path

    const QString& dir() const { return m_dir; }
    QString file(const QString& name) const;

    bool exists() const;  // the folder
    bool has(const QString& name) const;  // a file (or anything else) of that name

    // Encodes value with the shared JSON writer and replaces the file name atomically: a reader
    // sees the old file or the new one, whole. Fails with DiskError.
    template <class T>
    void write(const T& value, const QString& name) const
    {
        writeBytes(json::encode(value), name);
    }
    void writeBytes(const QByteArray& bytes, const QString& name) const;
    // The same promise for a large file rewritten after every change. The bytes go into a spare
    // file beside it (".<name>.spare", the file's content before the last write), overwritten in
    // place, flushed, and swapped with the file in one atomic rename. A file written anew each time
    // costs the file system a fresh allocation and the release of the old blocks, several times
    // the cost of the write itself. Fails with DiskError; the file is then as it was.
    void rewriteBytes(const QByteArray& bytes, const QString& name) const;

    // The file decoded with the shared JSON reader; none when it does not exist. Fails with
    // DiskError when it exists but cannot be read or decoded.
    template <class T>
    std::optional<T> read(const QString& name) const
    {
        const std::optional<QByteArray> bytes = readBytes(name);
        if (!bytes)
            return std::nullopt;
        try {
            return json::decode<T>(*bytes);
        } catch (const json::DecodingError& error) {
            throw decodingFailed(name, error);
        }
    }
    std::optional<QByteArray> readBytes(const QString& name) const;

    // Removes the file, and its spare; a missing file or any other failure is ignored.
    void remove(const QString& name) const;

    // Every entry of the folder by name, sorted. Fails with DiskError when it cannot be listed.
    QStringList list() const;

    // Renames the file out of the way, in this folder, under a name that no reader of the data
    // files takes up ("unreadable-" + its name without ".json" + the time + ".json"), so that what
    // it holds survives the write that follows. Gives the new name; fails with DiskError.
    QString setAside(const QString& name) const { return setAside(name, *this); }
    // The same, into the folder `into` (made when missing) instead of this one.
    QString setAside(const QString& name, const Disk& into) const;

    bool operator==(const Disk&) const = default;

private:
    DiskError decodingFailed(const QString& name, const json::DecodingError& error) const;

    QString m_dir;
};

// The lower-case hexadecimal SHA-256 digest of the text's UTF-8 bytes: 64 characters.
QString sha256Hex(const QString& text);

// The folder next to root whose name is root's, "-", and sha256Hex(key).
Disk accountDisk(const QString& key, const Disk& root);

// The name of the session file of a token: "session-" + sha256Hex(server + "/" + token) + ".json".
QString sessionFileName(const QString& server, const QString& token);

// True when the folder holds "pending.json", "me.json", "kept.json", a draft, or a file set aside
// by Disk::setAside.
bool hasOfflineData(const Disk& disk);

// True when the folder lists an entry whose name begins with "draft-"; false when it lists none or
// cannot be listed.
bool hasDrafts(const QString& dir);

// True when the folder lists a queue or a draft that Disk::setAside moved out of the way: changes
// and notes that were never sent.
bool hasSetAsideChanges(const QString& dir);

// Removes the file, or the folder with everything in it; failures are ignored.
void removeFile(const QString& path);

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The plain value records exchanged with the server and kept in the disk cache.

struct TaskItem {
    QUuid id;
    QString title;
    std::optional<QString> note;
    std::optional<QString> due;  // day string
    std::optional<qint64> listId;  // none = Inbox
    std::optional<QString> list;
    bool done = false;
    std::optional<QDateTime> doneAt;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    bool operator==(const TaskItem&) const = default;
};

struct TaskList {
    qint64 id = 0;
    QString name;
    qint64 open = 0;
    qint64 done = 0;

    bool operator==(const TaskList&) const = default;
};

struct Counts {
    qint64 today = 0;
    qint64 overdue = 0;
    qint64 inbox = 0;
    std::optional<qint64> inboxDone;  // absent is not equal to 0

    bool operator==(const Counts&) const = default;
};

// The server's summary. Deliberately without equality: a changed summary is a new record.
struct State {
    qint64 rev = 0;
    QDateTime now;
    QString today;  // day string
    QString tz;
    Counts counts;
    QList<TaskList> lists;
};

// The signed-in account. Deliberately without equality.
struct Me {
    std::optional<qint64> accountId;
    QString email;
    std::optional<QString> name;
    std::optional<QString> picture;
    QString tz;
    qint64 weekStart = 0;
};

// The answer of the sign-in requests.
struct Session {
    QString token;
};

// Every member moves as its bytes do, so lists of tasks grow and shift by moving memory.
Q_DECLARE_TYPEINFO(TaskItem, Q_RELOCATABLE_TYPE);

size_t qHash(const TaskItem& task, size_t seed = 0) noexcept;
size_t qHash(const TaskList& list, size_t seed = 0) noexcept;
size_t qHash(const Counts& counts, size_t seed = 0) noexcept;

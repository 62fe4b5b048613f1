#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

// Where the user is and what is selected in the main window. One Nav lives for the whole run and
// is never saved. Every setter stores an equal value without a signal and signals only on a real
// change, so views may re-assign the current value freely.
class Nav final : public QObject {
    Q_OBJECT

public:
    // A destination of the detail column. The id is meaningful only for a list and is 0 otherwise.
    struct Place {
        enum class Kind { inbox, lists, done, list };

        Kind kind = Kind::inbox;
        qint64 id = 0;

        static Place inbox() { return {Kind::inbox, 0}; }
        static Place lists() { return {Kind::lists, 0}; }
        static Place done() { return {Kind::done, 0}; }
        static Place list(qint64 id) { return {Kind::list, id}; }

        // The list id of a list place, none for the others.
        std::optional<qint64> listId() const
        {
            return kind == Kind::list ? std::optional<qint64>(id) : std::nullopt;
        }

        bool operator==(const Place& other) const
        {
            return kind == other.kind && (kind != Kind::list || id == other.id);
        }
    };

    explicit Nav(QObject* parent = nullptr);

    // None is shown like the Inbox but is a value of its own.
    const std::optional<Place>& place() const { return m_place; }
    void setPlace(std::optional<Place> place);

    // The search text exactly as typed.
    const QString& query() const { return m_query; }
    void setQuery(QString query);

    const QSet<QUuid>& selection() const { return m_selection; }
    void setSelection(QSet<QUuid> selection);

    // The task whose title is being edited in its row.
    const std::optional<QUuid>& renaming() const { return m_renaming; }
    void setRenaming(std::optional<QUuid> renaming);

    // Focus-request counters: watchers react to every change of the value, never to the value.
    qint64 find() const { return m_find; }
    void setFind(qint64 find);
    qint64 newList() const { return m_newList; }
    void setNewList(qint64 newList);

Q_SIGNALS:
    void placeChanged();
    void queryChanged();
    void selectionChanged();
    void renamingChanged();
    void findChanged();
    void newListChanged();

private:
    std::optional<Place> m_place = Place::inbox();
    QString m_query;
    QSet<QUuid> m_selection;
    std::optional<QUuid> m_renaming;
    qint64 m_find = 0;
    qint64 m_newList = 0;
};

size_t qHash(const Nav::Place& place, size_t seed = 0) noexcept;

// The view key a place shows: none and the Inbox "inbox", then "lists", "done", "list:<id>".
QString placeKey(const std::optional<Nav::Place>& place);

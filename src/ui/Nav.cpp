/*
 * Holds the navigation state and routes every setter through one compare-and-store helper, whose
 * result decides whether the change signal is sent. The new value is in place before the signal,
 * so a slot reads the current state. Places also get a hash and a text key here.
 */
#include "ui/Nav.h"

#include <QHashFunctions>

namespace {

// T is deduced from both arguments, so the value must be an rvalue of the field's own type; that
// is why even the plain integers below are passed with std::move.
template <class T>
bool store(T& field, T&& value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

Nav::Nav(QObject* parent)
    : QObject(parent)
{
}

void Nav::setPlace(std::optional<Place> place)
{
    // Going from none to the Inbox does signal, although both have the same key.
    if (store(m_place, std::move(place)))
        Q_EMIT placeChanged();
}

void Nav::setQuery(QString query)
{
    if (store(m_query, std::move(query)))
        Q_EMIT queryChanged();
}

void Nav::setSelection(QSet<QUuid> selection)
{
    if (store(m_selection, std::move(selection)))
        Q_EMIT selectionChanged();
}

void Nav::setRenaming(std::optional<QUuid> renaming)
{
    if (store(m_renaming, std::move(renaming)))
        Q_EMIT renamingChanged();
}

void Nav::setFind(qint64 find)
{
    if (store(m_find, std::move(find)))
        Q_EMIT findChanged();
}

void Nav::setNewList(qint64 newList)
{
    if (store(m_newList, std::move(newList)))
        Q_EMIT newListChanged();
}

size_t qHash(const Nav::Place& place, size_t seed) noexcept
{
    const int position = static_cast<int>(place.kind);
    // Equality ignores the id of a place that is not a list, so the hash must too, or equal places
    // could land in different buckets.
    if (place.kind != Nav::Place::Kind::list)
        return qHashMulti(seed, position);
    return qHashMulti(seed, position, place.id);
}

QString placeKey(const std::optional<Nav::Place>& place)
{
    if (!place)
        return QStringLiteral("inbox");
    switch (place->kind) {
    case Nav::Place::Kind::inbox:
        return QStringLiteral("inbox");
    case Nav::Place::Kind::lists:
        return QStringLiteral("lists");
    case Nav::Place::Kind::done:
        return QStringLiteral("done");
    case Nav::Place::Kind::list:
        // List 42 gives "list:42".
        return QStringLiteral("list:") + QString::number(place->id);
    }
    // Reached only by a kind outside the enumeration.
    return QStringLiteral("inbox");
}

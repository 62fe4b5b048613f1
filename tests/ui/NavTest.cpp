/*
 * Checks that the navigation state starts with known defaults, signals a change only when a setter
 * stores a different value, and gives places a hash and a text key that tell them apart. Each test
 * builds its own Nav, so nothing carries over between them. Where a test needs starting values, it
 * sets them before it attaches a QSignalSpy, so the counts cover only the later calls.
 */
#include "ui/Nav.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Place = Nav::Place;

TEST(NavTest, StartsOnTheInboxWithNothingSelected)
{
    Nav nav;
    EXPECT_EQ(nav.place(), Place::inbox());
    EXPECT_TRUE(nav.query().isEmpty());
    EXPECT_TRUE(nav.selection().isEmpty());
    EXPECT_FALSE(nav.renaming());
    EXPECT_EQ(nav.find(), 0);
    EXPECT_EQ(nav.newList(), 0);
}

// The step from one place to another; nullopt means no place at all, which differs from the inbox.
struct PlaceCase {
    std::optional<Place> from;
    std::optional<Place> to;
    bool notifies;
};

TEST(NavTest, PlaceNotifiesOnlyOnARealChange)
{
    const PlaceCase cases[] = {
        {Place::inbox(), Place::inbox(), false},
        {Place::list(3), Place::list(3), false},
        {Place::list(3), Place::list(4), true},
        {std::nullopt, Place::inbox(), true},
        {Place::inbox(), std::nullopt, true},
        {std::nullopt, std::nullopt, false},
        {Place::lists(), Place::done(), true},
        {Place::inbox(), Place::list(0), true},
    };
    for (const PlaceCase& c : cases) {
        Nav nav;
        // This may signal by itself, as when a new Nav goes from the inbox to list(3), so the spy
        // comes after it.
        nav.setPlace(c.from);
        QSignalSpy spy(&nav, &Nav::placeChanged);
        nav.setPlace(c.to);
        EXPECT_EQ(spy.count(), c.notifies ? 1 : 0);
        EXPECT_EQ(nav.place(), c.to);
    }
}

TEST(NavTest, EqualValuesOfTheOtherFieldsDoNotNotify)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    Nav nav;
    nav.setQuery(QStringLiteral("milk"));
    nav.setSelection({a, b});
    nav.setRenaming(a);
    QSignalSpy query(&nav, &Nav::queryChanged);
    QSignalSpy selection(&nav, &Nav::selectionChanged);
    QSignalSpy renaming(&nav, &Nav::renamingChanged);

    nav.setQuery(QStringLiteral("milk"));
    // The selection is a set: the same two ids in another order are equal.
    nav.setSelection({b, a});
    nav.setRenaming(a);
    EXPECT_EQ(query.count(), 0);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(renaming.count(), 0);

    // The trailing blank counts, since the query is compared untrimmed.
    nav.setQuery(QStringLiteral("milk "));
    nav.setSelection({a});
    nav.setRenaming(b);
    // Clearing is a change too: a to b, then b to nothing, makes two signals.
    nav.setRenaming(std::nullopt);
    EXPECT_EQ(query.count(), 1);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(renaming.count(), 2);
}

TEST(NavTest, CountersNotifyOnEveryRise)
{
    Nav nav;
    QSignalSpy find(&nav, &Nav::findChanged);
    nav.setFind(nav.find() + 1);
    nav.setFind(nav.find() + 1);
    // The count goes 0, 1, 2; storing 2 again is silent.
    nav.setFind(nav.find());
    EXPECT_EQ(find.count(), 2);
    EXPECT_EQ(nav.find(), 2);
}

TEST(NavTest, PlacesHashByCaseAndId)
{
    EXPECT_EQ(qHash(Place::list(7)), qHash(Place::list(7)));
    EXPECT_NE(qHash(Place::list(7)), qHash(Place::list(8)));
    EXPECT_NE(qHash(Place::inbox()), qHash(Place::lists()));
    // Four entries, two of them equal, leave three.
    QSet<Place> places{Place::inbox(), Place::list(1), Place::list(1), Place::done()};
    EXPECT_EQ(places.size(), 3);
}

TEST(NavTest, PlaceKeys)
{
    // No place shares the inbox's key, so a key cannot tell the two apart.
    EXPECT_EQ(placeKey(std::nullopt), QStringLiteral("inbox"));
    EXPECT_EQ(placeKey(Place::inbox()), QStringLiteral("inbox"));
    EXPECT_EQ(placeKey(Place::lists()), QStringLiteral("lists"));
    EXPECT_EQ(placeKey(Place::done()), QStringLiteral("done"));
    EXPECT_EQ(placeKey(Place::list(42)), QStringLiteral("list:42"));
}

} // namespace

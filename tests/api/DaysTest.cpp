/*
 * Runs tables of day texts and instants through the day functions and compares each result with a
 * fixed value. Texts are read leniently into UTC midnights, and the distance between two such days
 * decides which label a day gets. The zone and locale tests change process-wide settings, the TZ
 * variable and Qt's default locale, so they put the old value back before the next test can see
 * it. Where the input can't be read, the expected result is an empty optional or, for labels, the
 * text itself.
 */
#include "api/Days.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// QDate takes the year as given, so 99 means the year 99 and not 1999; the "0099" cases depend on
// that.
QDateTime utcMidnight(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC); }

// Points the device's zone somewhere else for one test, and back.
class DeviceZone {
public:
    // The old value is read in the initialisers, before the body overwrites it. m_had is kept
    // apart because qgetenv gives an empty result both for an unset and for an empty variable.
    explicit DeviceZone(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
    }
    // Runs at the closing brace of the block, so a later DeviceZone in the same test saves the
    // original value and not the one set here.
    ~DeviceZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
    }

private:
    bool m_had;
    QByteArray m_old;
};

}  // namespace

// Text is cut at hyphens, pieces that don't read as plain integers may be dropped, and three
// numbers have to remain. Carrying works on month, then day: in "2024-25-32" month 25 is January
// 2026, and its day 32 is February 1.
TEST(DaysTest, ParseDay)
{
    struct Case {
        QString text;
        // Empty means the text must be refused, not read as some default day.
        std::optional<QDateTime> day;
    } cases[] = {
        {"2024-05-01", utcMidnight(2024, 5, 1)},
        {"2024-5-1", utcMidnight(2024, 5, 1)},
        {"2024--05-01", utcMidnight(2024, 5, 1)},  // empty pieces are dropped
        {"-2024-05-01-", utcMidnight(2024, 5, 1)},
        {"+2024-+05-+01", utcMidnight(2024, 5, 1)},
        {"due-2024-05-01", utcMidnight(2024, 5, 1)},  // the word is dropped
        {"2024-05-01-x", utcMidnight(2024, 5, 1)},
        {"0099-03-04", utcMidnight(99, 3, 4)},
        {"2024-05-01T10:00", std::nullopt},  // the third piece is no integer
        {"2024-05-01-07", std::nullopt},  // four numbers
        {"2024-05", std::nullopt},
        {"", std::nullopt},
        {"---", std::nullopt},
        {" 2024-05-01", std::nullopt},  // no spaces around the digits
        {"2024-05-01 ", std::nullopt},
        {"2024-++5-01", std::nullopt},
        {"2024-0x5-01", std::nullopt},
        {u"\u0662\u0660\u0662\u0664-05-01"_s, std::nullopt},  // digits of another script
        {"99999999999999999999-05-01", std::nullopt},  // too large for 64 bits: dropped
        {"99999999999999999999-2024-05-01", utcMidnight(2024, 5, 1)},
        {"9223372036854775807-01-01", std::nullopt},  // reads, but no date-time holds it
        {"2024-01-9223372036854775807", std::nullopt},
        // Out of range months and days carry over, as a lenient calendar does.
        {"2024-13-01", utcMidnight(2025, 1, 1)},
        {"2024-02-30", utcMidnight(2024, 3, 1)},
        {"2023-02-29", utcMidnight(2023, 3, 1)},
        {"2024-00-10", utcMidnight(2023, 12, 10)},
        {"2024-03-00", utcMidnight(2024, 2, 29)},
        {"2024-25-32", utcMidnight(2026, 2, 1)},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> day = parseDay(c.text);
        EXPECT_EQ(day, c.day) << c.text.toStdString();
        if (day) {
            // Equality of QDateTime compares instants, so a result in local time could pass the
            // check above; the spec is checked on its own.
            EXPECT_EQ(day->timeSpec(), Qt::UTC);
        }
    }
}

// The result counts from the first day to the second, negative when the second is earlier. From
// 1900 to 2000 it is 100 * 365 + 24 = 36524, since 1900 is no leap year. One unreadable side
// empties the whole result.
TEST(DaysTest, DaysBetween)
{
    struct Case {
        const char* a;
        const char* b;
        std::optional<qint64> days;
    } cases[] = {
        {"2024-02-28", "2024-03-01", 2},  // leap year
        {"2024-03-01", "2024-02-28", -2},
        {"2023-02-28", "2023-03-01", 1},
        {"2023-12-31", "2024-01-01", 1},
        {"2024-05-01", "2024-05-01", 0},
        {"1900-01-01", "2000-01-01", 36524},
        {"2024-05-01", "2024-05-01T00:00", std::nullopt},
        {"soon", "2024-05-01", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(daysBetween(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.days) << c.a << " " << c.b;
}

// The zone's offset decides the date: 20:00 UTC is 05:00 the next day in Tokyo, while 05:00 UTC is
// still 22:00 the day before in Los Angeles. Kiritimati, 14 hours ahead, turns 10:30 into 00:30 of
// May 2.
TEST(DaysTest, DayStringInTheNamedZone)
{
    const QDateTime evening(QDate(2024, 5, 1), QTime(20, 0), Qt::UTC);
    const QDateTime earlyMorning(QDate(2024, 5, 2), QTime(5, 0), Qt::UTC);
    struct Case {
        QDateTime instant;
        const char* zone;
        const char* day;
    } cases[] = {
        {evening, "Asia/Tokyo", "2024-05-02"},
        {evening, "UTC", "2024-05-01"},
        {evening, "America/New_York", "2024-05-01"},
        {earlyMorning, "America/Los_Angeles", "2024-05-01"},
        {earlyMorning, "Europe/Berlin", "2024-05-02"},
        {QDateTime(QDate(2024, 5, 1), QTime(10, 30), Qt::UTC), "Pacific/Kiritimati", "2024-05-02"},
        {QDateTime(QDate(99, 3, 4), QTime(12, 0), Qt::UTC), "UTC", "0099-03-04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dayString(c.instant, QString::fromLatin1(c.zone)), c.day) << c.zone;
}

// Two device zones are needed: New York alone would give the same day as a fallback to UTC, which
// Tokyo rules out.
TEST(DaysTest, UnknownZoneFallsBackToTheDevice)
{
    const QDateTime evening(QDate(2024, 5, 1), QTime(20, 0), Qt::UTC);
    {
        const DeviceZone device("Asia/Tokyo");
        EXPECT_EQ(dayString(evening, QStringLiteral("Not/AZone")), "2024-05-02");
        EXPECT_EQ(dayString(evening, QString()), "2024-05-02");
    }
    {
        const DeviceZone device("America/New_York");
        EXPECT_EQ(dayString(evening, QStringLiteral("Not/AZone")), "2024-05-01");
    }
}

// Distance is tried before the year, so December 31 is "Yesterday" on January 1, while December 30
// gets the form with the year. If either text is unreadable, the day comes back unchanged.
TEST(DaysTest, DayLabel)
{
    struct Case {
        const char* day;
        const char* today;
        const char* label;
    } cases[] = {
        {"2024-05-01", "2024-05-01", "Today"},
        {"2024-04-30", "2024-05-01", "Yesterday"},
        {"2023-12-31", "2024-01-01", "Yesterday"},
        {"2024-05-02", "2024-05-01", "Thu, May 2"},  // no word for tomorrow
        {"2024-03-04", "2024-05-01", "Mon, Mar 4"},
        {"2024-5-2", "2024-05-01", "Thu, May 2"},
        {"2023-12-30", "2024-01-01", "Dec 30, 2023"},
        {"2025-01-15", "2024-05-01", "Jan 15, 2025"},
        {"0005-01-01", "2024-05-01", "Jan 1, 5"},
        {"2024-04-29", "2024-05-01", "Mon, Apr 29"},
        // The year is compared as text: a day carried into 2025 still shows in the short form.
        {"2024-13-01", "2024-05-01", "Wed, Jan 1"},
        {"someday", "2024-05-01", "someday"},
        {"2024-05-01", "today", "2024-05-01"},
        {"2024-05-01T09:00", "2024-05-01", "2024-05-01T09:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dayLabel(QString::fromLatin1(c.day), QString::fromLatin1(c.today)), c.label) << c.day;
}

TEST(DaysTest, DayLabelIsEnglishWhateverTheLocale)
{
    // A default-constructed QLocale holds the current default, so it must be made before
    // setDefault. Failed expectations don't end the test, so the restore below still runs.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(dayLabel(u"2024-05-02", u"2024-05-01"), "Thu, May 2");
    EXPECT_EQ(dayLabel(u"2023-12-30", u"2024-05-01"), "Dec 30, 2023");
    EXPECT_EQ(dayLabel(u"2024-05-01", u"2024-05-01"), "Today");
    QLocale::setDefault(previous);
}

TEST(DaysTest, DayNumbersRoundTrip)
{
    // Covers both sides of day 0, where division of negative numbers could round the wrong way,
    // and the far ends 0000-01-01 and 9999-12-31.
    for (qint64 number : {qint64(-719528), qint64(-1), qint64(0), qint64(19844), qint64(2932896)}) {
        const CivilDay civil = civilDay(number);
        EXPECT_EQ(dayNumber(civil), number);
    }
    // Fixed pairs are needed as well, because two functions wrong by the same shift would still
    // round-trip.
    EXPECT_EQ(civilDay(19844), (CivilDay{2024, 5, 1}));
    EXPECT_EQ(civilDay(-719528), (CivilDay{0, 1, 1}));
}

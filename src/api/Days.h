#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

// Calendar days travel as day strings, "%04d-%02d-%02d", read in the Gregorian calendar in UTC:
// a day string stands for midnight UTC at the start of that day.

// A day of the proleptic Gregorian calendar (year 0 is 1 BC).
struct CivilDay {
    qint64 year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;  // 1 to 31

    bool operator==(const CivilDay&) const = default;
};

// Days since 1970-01-01, and back. The month must be in range; a day beyond its month carries on
// into the next ones.
constexpr qint64 dayNumber(const CivilDay& civil)
{
    // Years counted from March, in eras of 400 years, so that the leap day ends a year.
    const qint64 year = civil.year - (civil.month <= 2 ? 1 : 0);
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (civil.month + (civil.month > 2 ? -3 : 9)) + 2) / 5 + civil.day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}
constexpr CivilDay civilDay(qint64 dayNumber)
{
    const qint64 shifted = dayNumber + 719468;
    const qint64 era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const qint64 dayOfEra = shifted - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Midnight UTC of the day the text names, or none. The text is split at hyphens and the pieces
// that read as decimal integers must be exactly three: year, month, day.
std::optional<QDateTime> parseDay(QStringView text);

// Whole days from day a to day b (negative when b is earlier); none when either does not read.
std::optional<qint64> daysBetween(QStringView a, QStringView b);

// The day on which the instant falls in the named zone; a zone the system does not know falls back
// to the device's zone.
QString dayString(const QDateTime& instant, const QString& zoneId);

// The heading of a day as seen on the day today: "Today", "Yesterday", "Thu, May 2" within the
// year of today, "Dec 30, 2023" otherwise; always English. A day that does not read comes back as
// it stands.
QString dayLabel(QStringView day, QStringView today);

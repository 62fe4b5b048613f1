#include "api/Days.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <limits>

namespace {

// Reads a piece of a day string: an optional "+", then ASCII digits only, within 64 bits.
std::optional<qint64> readInteger(QStringView piece)
{
    if (piece.startsWith(u'+'))
        piece = piece.sliced(1);
    if (piece.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c.unicode() - u'0', &value))
            return std::nullopt;
    }
    return value;
}

// Floor division, for carrying months into years.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

// The day number of a day string. A month or day beyond its range carries into the next month or
// year, as a lenient calendar does ("2024-13-01" is 1 January 2025, "2024-02-30" is 1 March):
// nothing in the system checks the range before reading a day. Days too far out for a date-time
// do not read.
std::optional<qint64> readDayNumber(QStringView text)
{
    QList<qint64> numbers;
    for (QStringView piece : text.split(u'-', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = readInteger(piece))
            numbers.append(*number);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    const qint64 monthIndex = numbers[1] - 1;
    qint64 year;
    if (__builtin_add_overflow(numbers[0], floorDiv(monthIndex, 12), &year) || year > 1'000'000'000)
        return std::nullopt;
    const int month = int(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
    qint64 number;
    if (__builtin_add_overflow(dayNumber({year, month, 1}), numbers[2] - 1, &number))
        return std::nullopt;
    // The span of a date-time counted in milliseconds since 1970.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 86'400'000 - 1;
    if (number > limit || number < -limit)
        return std::nullopt;
    return number;
}

// A name of the time-zone database: parts of ASCII letters, digits and "_-+.:" joined by "/",
// none of them "." or "..". The name comes from the server, and Qt opens the zone file that it
// names under its zoneinfo folder: a name climbing out of that folder would open any file of the
// machine, and reading a terminal or a pipe there blocks the main thread.
bool isZoneName(QStringView id)
{
    if (id.isEmpty())
        return false;
    for (QStringView part : id.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        for (QChar c : part) {
            const char16_t u = c.unicode();
            if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                  || QStringView(u"_-+.:").contains(c)))
                return false;
        }
    }
    return true;
}

QString padded(qint64 value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// The first `count` characters as a person sees them (grapheme clusters).
QStringView leadingCharacters(QStringView text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype end = 0;
    for (int i = 0; i < count && end >= 0 && end < text.size(); ++i)
        end = finder.toNextBoundary();
    return text.first(end < 0 ? text.size() : end);
}

// English names, independent of the user's language (CLDR "en_US", abbreviated forms).
constexpr const char16_t* weekdayNames[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr const char16_t* monthNames[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                          u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

}  // namespace

std::optional<QDateTime> parseDay(QStringView text)
{
    const std::optional<qint64> number = readDayNumber(text);
    if (!number)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*number * 86400, Qt::UTC);
}

std::optional<qint64> daysBetween(QStringView a, QStringView b)
{
    const std::optional<qint64> first = readDayNumber(a);
    const std::optional<qint64> second = readDayNumber(b);
    if (!first || !second)
        return std::nullopt;
    return *second - *first;
}

QString dayString(const QDateTime& instant, const QString& zoneId)
{
    QTimeZone zone = isZoneName(zoneId) ? QTimeZone(zoneId.toUtf8()) : QTimeZone();
    if (!zone.isValid())
        zone = QTimeZone::systemTimeZone();
    const QDate date = instant.toTimeZone(zone).date();
    return padded(date.year(), 4) + u'-' + padded(date.month(), 2) + u'-' + padded(date.day(), 2);
}

QString dayLabel(QStringView day, QStringView today)
{
    const std::optional<qint64> distance = daysBetween(today, day);
    if (!distance)
        return day.toString();
    if (*distance == -1)
        return QStringLiteral("Yesterday");
    if (*distance == 0)
        return QStringLiteral("Today");
    const qint64 number = *readDayNumber(day);
    const CivilDay civil = civilDay(number);
    const QString month = QString::fromUtf16(monthNames[civil.month - 1]);
    // The same year is told by the text, not by the reading: "2024-13-01" counts as 2024.
    const bool sameYear = leadingCharacters(day, 4).toString().normalized(QString::NormalizationForm_C)
        == leadingCharacters(today, 4).toString().normalized(QString::NormalizationForm_C);
    if (sameYear) {
        // 1970-01-01 was a Thursday.
        const qint64 weekday = (number % 7 + 7 + 4) % 7;
        return QStringLiteral("%1, %2 %3").arg(QString::fromUtf16(weekdayNames[weekday]), month).arg(civil.day);
    }
    // Years before 1 are shown in their era, as the calendar counts them (0 is 1 BC).
    const qint64 yearOfEra = civil.year > 0 ? civil.year : 1 - civil.year;
    return QStringLiteral("%1 %2, %3").arg(month).arg(civil.day).arg(yearOfEra);
}
